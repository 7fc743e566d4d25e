/*
 * Runs the record command as a user would and inspects the file it leaves behind. The dialog is
 * modal, so the work on it is queued on a zero timer before the command starts; a prompt that OK
 * brings up is answered by another timer queued just before the click. File size, leading bytes
 * and sample peak then show what the current engine wrote. The parsing of the seconds text is
 * tested apart from this, without a window.
 */
#include "app/record_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QString>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/app_fixture.h"
#include "app/texts.h"

namespace {

// The result is held between 0 and 86400, which is 24 * 60 * 60. Trailing text after the digits is
// ignored, and a number too long for an int still gives the upper limit. For 35791395 the frame
// count would be 35791395 * 60 = 2147483700, above the int maximum of 2147483647.
TEST(RecordDialogSeconds, StayWithinADay) {
    const std::vector<std::pair<const char*, int>> cases = {
        {"90", 90},
        {"90s", 90},
        {"", 0},
        {"-5", 0},
        {"86400", 86400},
        {"86401", 86400},
        {"35791395", 86400},  // times 60 overflowed an int
        {"99999999999999999999", 86400},
    };
    for (const auto& [text, seconds] : cases) EXPECT_EQ(RecordSeconds(QString(text)), seconds) << text;
}

}  // namespace

namespace {

class Recording : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(window->OpenFile(QString::fromStdString(FixturePath("song_select.nsf"))));
    }
    // Runs the record command; `work` runs on the dialog once it is open.
    void WithDialog(const std::function<void(RecordDialog&)>& work) {
        // A failed ASSERT inside the timer's lambda leaves only the lambda. This flag then stays
        // false, so the check after the command fails as well.
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<RecordDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            work(*dialog);
            // Work that leaves the dialog open, such as a declined overwrite, would otherwise keep
            // the modal loop running and RunCommand would not return.
            if (dialog->isVisible()) dialog->reject();
        });
        window->RunCommand(cmd::kRecord);
        EXPECT_TRUE(seen);
    }
    // Answers the next modal question box with `button`.
    static void Answer(QMessageBox::StandardButton button) {
        // Call this before the click that raises the question: the click blocks in the box's own
        // modal loop, where this timer fires.
        QTimer::singleShot(0, [button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            box->button(button)->click();
        });
    }
};

TEST_F(Recording, AnExistingFileIsOverwrittenOnlyWhenTheUserSaysSo) {
    const auto wav = home / "old.wav";
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        // Written anew for both answers, so the Yes pass also starts with an existing file to ask
        // about.
        WriteText(wav, "keep me");
        WithDialog([&](RecordDialog& dialog) {
            dialog.FileNameBox()->setText(QString::fromStdString(wav.string()));
            dialog.SecondsBox()->setText("1");
            Answer(answer);
            dialog.OkButton()->click();
            EXPECT_EQ(dialog.isVisible(), answer == QMessageBox::No) << "a No goes back to the dialog";
        });
        if (answer == QMessageBox::No) {
            EXPECT_EQ(ReadText(wav), "keep me");
        } else {
            // One second is 60 frames of 735 samples at 2 bytes, 88200 bytes, after a 56-byte
            // header: 88256 in all.
            EXPECT_EQ(std::filesystem::file_size(wav), 56u + 60u * 735u * 2u);
        }
    }
}

TEST_F(Recording, TheProgressWindowStopsARecordingAndLeavesNoFile) {
    const auto wav = home / "long.wav";
    WithDialog([&](RecordDialog& dialog) {
        dialog.FileNameBox()->setText(QString::fromStdString(wav.string()));
        dialog.SecondsBox()->setText("600");
        // Queued before OK is clicked, since the click does not return until the recording has
        // ended or been cancelled.
        QTimer::singleShot(0, [] {
            auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(progress, nullptr);
            progress->cancel();
        });
        dialog.OkButton()->click();
    });
    EXPECT_FALSE(std::filesystem::exists(wav));
    // The target name alone is not enough: a partial file under another name would show up here by
    // its extension.
    for (const auto& entry : std::filesystem::directory_iterator(home.Path())) {
        EXPECT_EQ(entry.path().extension(), std::filesystem::path()) << entry.path() << " left behind";
    }
}

TEST_F(Recording, TheMidiEngineRecordsAMidiFileAndIgnoresTheFade) {
    // The engine is set before the dialog opens, because the proposed file name depends on it and
    // must end in .mid.
    player().CreateDevices(3);
    const auto mid = home / "song.mid";
    WithDialog([&](RecordDialog& dialog) {
        EXPECT_TRUE(dialog.FileNameBox()->text().endsWith("song_select.mid"))
            << dialog.FileNameBox()->text().toStdString();
        dialog.FileNameBox()->setText(QString::fromStdString(mid.string()));
        dialog.SecondsBox()->setText("1");
        dialog.FadeOutBox()->setChecked(true);
        dialog.OkButton()->click();
    });
    const auto bytes = ReadBytes(mid);
    // A MIDI header chunk takes 14 bytes: 4 for the id, 4 for the length and 6 of data.
    ASSERT_GE(bytes.size(), 14u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "MThd");
    EXPECT_EQ(player().Engine(), 3);
}

TEST_F(Recording, TheHardwareEngineRecordsItsBuffersAt44100Hz) {
    ASSERT_TRUE(window->OpenFile(QString::fromStdString(FixturePath("apu_pitch.nsf"))));
    player().CreateDevices(2);
    const auto wav = home / "hardware.wav";
    WithDialog([&](RecordDialog& dialog) {
        dialog.FileNameBox()->setText(QString::fromStdString(wav.string()));
        dialog.SecondsBox()->setText("1");
        dialog.OkButton()->click();
    });
    const auto bytes = ReadBytes(wav);
    ASSERT_EQ(bytes.size(), 56u + 2u * 44100u);
    // Song 1 is the pulse at period 253: the recording holds it, not silence.
    int peak = 0;
    // Samples are little-endian pairs after the 56-byte header. The cast to 16 bits restores the
    // sign: bytes 00 F0 give 0xF000, which is -4096 and counts as a peak of 4096.
    for (std::size_t i = 56; i + 1 < bytes.size(); i += 2) {
        peak = std::max(
            peak, std::abs(static_cast<int>(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)))));
    }
    EXPECT_GT(peak, 2000);
    EXPECT_EQ(player().Engine(), 2);
}

TEST_F(Recording, TheSecondsBoxShowsADaysFiveDigits) {
    WithDialog([](RecordDialog& dialog) {
        QLineEdit* box = dialog.SecondsBox();
        box->setText("86400");
        QStyleOptionFrame option;
        // initFrom() fills in just what all widgets have in common. The frame width is added by
        // hand so that the style can work out the rectangle left for the text.
        option.initFrom(box);
        option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
        const QRect inside = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
        const int margins = 2 * 2;  // QLineEdit's own space beside the text
        EXPECT_LE(box->fontMetrics().horizontalAdvance("86400") + margins, inside.width());
    });
}

}  // namespace
