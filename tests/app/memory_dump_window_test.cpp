/*
 * Compares the memory window's listing with lines built straight from the player's 64 KB image,
 * then moves through it by address box and scroll bar, and saves it to a file. The listing shows
 * ten rows of 16 bytes under a header, and its position is counted in rows.
 */
#include "app/memory_dump_window.h"

#include <QLineEdit>
#include <QScrollBar>

#include "app/app_fixture.h"

namespace {

class MemoryDump : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        window->OpenFile(QString::fromStdString(FixturePath("song_select.nsf")));
        // The main window is the parent and deletes the dump in TearDown, before the session that
        // owns the player shuts down.
        dump = new MemoryDumpWindow(player(), window.get());
    }
    // The listing's line for `address`, from the image itself.
    QString Expected(int address) const {
        // The cast keeps the address within 16 bits, so a row running past FFFF would go on at
        // 0000.
        QString line = QString::asprintf("[%04X]:", address);
        for (int b = 0; b < 16; ++b)
            line +=
                QString::asprintf(" %02X", dump_player()->Memory()[static_cast<std::uint16_t>(address + b)]);
        return line;
    }
    const CNSF* dump_player() const { return session.Player(); }

    MemoryDumpWindow* dump = nullptr;
};

TEST_F(MemoryDump, ListsTheHeaderAndTenRows) {
    const QStringList lines = dump->Lines();
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[0], "        00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
    EXPECT_EQ(lines[1], Expected(0x0000));
    EXPECT_EQ(lines[10], Expected(0x0090));
}

TEST_F(MemoryDump, TheAddressBoxShowsTheDriverStubAt4100) {
    dump->AddressBox()->setText("4100");
    const QStringList lines = dump->Lines();
    EXPECT_EQ(lines[1], Expected(0x4100));
    EXPECT_TRUE(lines[1].startsWith("[4100]: 4C 00 41 20 "));  // the idle jump, then JSR INIT
    dump->AddressBox()->setText("FFF0");
    // The last row is FFF0, so the top row can't go beyond FFF0 - 9 * 10h = FF60.
    EXPECT_EQ(dump->Lines()[1], Expected(0xFF60));
    EXPECT_EQ(dump->Lines()[10], Expected(0xFFF0));
    dump->AddressBox()->setText("zz");
    // Text that isn't hexadecimal counts as address 0.
    EXPECT_EQ(dump->Lines()[1], Expected(0x0000));
    // The text is read as hex and divided by 16: "10" is address 16, which is row 1.
    EXPECT_EQ(AddressBoxPosition("10"), 1);
}

TEST_F(MemoryDump, TheScrollBarStopsAtTheLastPage) {
    dump->ScrollBar()->setValue(4080);
    dump->ScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // 4096 rows less the ten on view leave 4086 as the highest top row, address FF60.
    EXPECT_EQ(dump->ScrollBar()->value(), 4086);
    EXPECT_EQ(dump->Lines()[10], Expected(0xFFF0));
}

TEST_F(MemoryDump, SaveWritesTheWholeImage) {
    const auto file = home / "mem.bin";
    ASSERT_TRUE(dump->SaveTo(QString::fromStdString(file.string())));
    const auto bytes = ReadBytes(file);
    ASSERT_EQ(bytes.size(), 65536u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), player().Memory().data()));
    std::string error;
    // The parent folder doesn't exist, so the save must fail and say why in the error string.
    EXPECT_FALSE(SaveMemoryImage(player().Memory(), (home / "no" / "mem.bin").string(), error));
    EXPECT_NE(error.find("cannot create"), std::string::npos);
}

}  // namespace
