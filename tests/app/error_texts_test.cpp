/*
 * Turns failure reasons from the audio device, file opening, the system and the recorder into
 * Japanese messages and compares the words. Where a reason comes as free text, the original is
 * kept beside the translation or stands alone when there is none.
 */
#include "app/error_texts.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(AudioDeviceErrorText, KnownReasonsInJapaneseWithTheSystemsWordsBeside) {
    const struct {
        const char* reason;
        const char* text;
    } cases[] = {
        {"ALSA: Couldn't open audio device: No such file or directory", "サウンドデバイスが見つかりません"},
        {"ALSA: Couldn't open audio device: Device or resource busy",
         "サウンドデバイスは他のプログラムが使用中です"},
        {"ALSA: Couldn't open audio device: Permission denied",
         "サウンドデバイスへのアクセスが拒否されました"},
    };
    // The translation has to come first and the untouched reason has to follow somewhere in the
    // text.
    for (const auto& c : cases) {
        const QString text = AudioDeviceErrorText(c.reason);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.text))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.reason))) << text.toStdString();
    }
    // A reason without a translation comes back unchanged, so the user still sees something.
    EXPECT_EQ(AudioDeviceErrorText("something new"), "something new");
}

TEST(OpenErrorText, EveryReasonHasItsWords) {
    for (const OpenError error :
         {OpenError::Missing, OpenError::Folder, OpenError::NoNsfInFolder, OpenError::NotRegularFile,
          OpenError::Unreadable, OpenError::NotNsf, OpenError::Malformed, OpenError::NoNsfInArchive,
          OpenError::UnreadableList}) {
        EXPECT_FALSE(OpenErrorText(error).isEmpty()) << static_cast<int>(error);
    }
    // The message names the file without its folder: "/music/a b.nsf" is shown as "a b.nsf".
    EXPECT_EQ(OpenFailureMessage("/music/a b.nsf", OpenError::Missing),
              QString::fromUtf8("「a b.nsf」を開けませんでした。\nファイルが見つかりません"));
}

TEST(SystemErrorText, CommonErrorsInJapanese) {
    EXPECT_EQ(SystemErrorText(ENOSPC), QString::fromUtf8("ディスクの空きがありません"));
    EXPECT_EQ(SystemErrorText(EACCES), QString::fromUtf8("アクセスが拒否されました"));
    EXPECT_FALSE(SystemErrorText(EXDEV).isEmpty());
}

TEST(RecordFailureText, TheRefusalAndSystemErrorsInJapaneseWithTheRecordersWordsBeside) {
    // The systemError number picks the Japanese line; the recorder's own sentence follows on a
    // second line in brackets.
    RecordResult full{false, "cannot write '/dev/full': No space left on device"};
    full.systemError = ENOSPC;
    EXPECT_EQ(
        RecordFailureText(full),
        QString::fromUtf8("ディスクの空きがありません\n(cannot write '/dev/full': No space left on device)"));
    RecordResult refused{false, "will not overwrite the input file 'a.nsf' with the recording"};
    refused.overwritesInput = true;
    EXPECT_TRUE(
        RecordFailureText(refused).startsWith(QString::fromUtf8("再生中のファイルには上書きできません")));
    // With neither systemError nor overwritesInput set, the recorder's words are the whole
    // message.
    EXPECT_EQ(RecordFailureText({false, "nothing is loaded"}), "nothing is loaded");
}

}  // namespace
