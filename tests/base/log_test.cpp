/*
 * Checks the log file's exact text: the header's layout, one header per Log object, appending to
 * an existing file, and the limit on one message's length.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

TEST(Log, HeaderHasSlashesAndTheJapaneseDateLine) {
    EXPECT_EQ(LogHeader(3, 7, 9, 5, 30),
              "\n\n\n" + std::string(64, '/') + "\n3月7日 9時 5分30秒　のログです\n\n");
}

TEST(Log, WritesTheHeaderOncePerRunThenMessagesUnchanged) {
    TempDir dir;
    {
        Log log(dir.Path() / "sub");
        log.Write("NSFファイルではありません");
        log.Printf("%s=%d", "BLOCK_SIZE", 0);
    }
    const std::string text = ReadText(dir.Path() / "sub" / "log.txt");
    ASSERT_EQ(text.rfind("\n\n\n" + std::string(64, '/') + "\n", 0), 0u);
    // Printf's text follows Write's directly, so neither call adds a line break.
    EXPECT_NE(text.find("のログです\n\nNSFファイルではありませんBLOCK_SIZE=0"), std::string::npos);

    Log second(dir.Path() / "sub");  // a new run appends a new header
    second.Write("x");
    const std::string again = ReadText(dir.Path() / "sub" / "log.txt");
    // The first run's bytes must survive as an exact prefix; the slash search below starts past
    // them so the old header can't satisfy it.
    EXPECT_EQ(again.substr(0, text.size()), text);
    EXPECT_NE(again.find(std::string(64, '/'), text.size()), std::string::npos);
}

TEST(Log, CutsLongMessagesWithoutSplittingACharacter) {
    TempDir dir;
    Log log(dir.Path());
    std::string longText;
    for (int i = 0; i < 100; ++i) longText += "あ";  // 300 bytes
    log.Write(longText);
    const std::string text = ReadText(dir / "log.txt");
    // The header's time varies, so its closing words mark where the message starts.
    const std::string body = text.substr(text.find("のログです\n\n") + std::string("のログです\n\n").size());
    EXPECT_EQ(body, longText.substr(0, 255));  // 85 whole characters
}

}  // namespace
