/*
 * Checks where the secondary windows are placed and whether sizes and texts in the windows come
 * out right. The placement function is tested alone with plain rectangles; the other tests use the
 * real main window and measure window frames, box heights and the title field. Placement takes the
 * windows already open into account, so the test of the real windows opens two of each kind.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QScreen>
#include <vector>

#include "app/app_fixture.h"
#include "app/elided_label.h"
#include "app/memory_dump_window.h"
#include "app/record_dialog.h"
#include "app/sound_settings_dialog.h"
#include "app/texts.h"
#include "app/waveform_window.h"
#include "app/window_placement.h"

namespace {

TEST(PlaceBeside, RightThenLeftThenBelowAndAlwaysOnTheScreen) {
    const QRect screen(0, 0, 1000, 700);
    const QSize frame(300, 200);
    // For a 300 by 200 frame, the right side starts at the anchor's edge, x = 400; the left at 600
    // - 300 = 300; above at 550 - 200 = 350. With no room at all the frame is pushed against the
    // screen's right edge, 1000 - 300 = 700. The index matters only when no free place is left: it
    // then shifts the window by 24 both ways, so index 1 gives 400 + 24 and 0 + 24.
    const struct {
        const char* where;
        QRect anchor;
        int index;
        QPoint expected;
        std::vector<QRect> occupied;
    } cases[] = {
        {"room on the right", QRect(0, 0, 400, 150), 0, QPoint(400, 0), {}},
        {"the second of a kind, no room left",
         QRect(0, 0, 400, 150),
         1,
         QPoint(424, 24),
         {QRect(400, 0, 600, 700), QRect(0, 150, 400, 550)}},
        {"room only on the left", QRect(600, 100, 400, 150), 0, QPoint(300, 100), {}},
        {"room only below", QRect(0, 0, 900, 150), 0, QPoint(0, 150), {}},
        {"room only above", QRect(0, 550, 900, 150), 0, QPoint(0, 350), {}},
        {"no room anywhere", QRect(0, 0, 1000, 700), 0, QPoint(700, 0), {}},
        // Windows already open on the right: the next one goes below them there.
        {"after one open window", QRect(0, 0, 400, 150), 1, QPoint(400, 200), {QRect(400, 0, 300, 200)}},
        {"after two",
         QRect(0, 0, 400, 150),
         2,
         QPoint(400, 400),
         {QRect(400, 0, 300, 200), QRect(400, 200, 300, 200)}},
        // The right column full: below the anchor, beside what is there.
        {"the right side full", QRect(0, 0, 400, 150), 3, QPoint(0, 150), {QRect(400, 0, 600, 700)}},
    };
    for (const auto& c : cases) {
        const QPoint placed = PlaceBeside(c.anchor, frame, screen, c.index, c.occupied);
        EXPECT_EQ(placed, c.expected) << c.where;
        // Tests the whole frame, so a window with just its corner on the screen fails.
        EXPECT_TRUE(screen.contains(QRect(placed, frame))) << c.where;
    }
}

using Layout = AppTest;

TEST_F(Layout, EveryWindowOpensBesideTheMainWindowAndOnlyTheWaveformResizes) {
    window->OpenFile(QString::fromStdString(DemoPath()));
    // Equal minimum and maximum sizes mean a fixed size; the same comparison is used for the other
    // windows below.
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the main window";
    for (const int command : {cmd::kSettings, cmd::kMemoryDump, cmd::kWaveform}) {
        window->RunCommand(command);
        window->RunCommand(command);
    }
    const QRect screen = window->screen()->availableGeometry();
    std::vector<QWidget*> opened;
    // The main window's own controls are direct children too. isWindow() leaves just the separate
    // windows.
    for (QWidget* widget : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (widget->isWindow() && widget->isVisible()) opened.push_back(widget);
    }
    // Three commands run twice each must give six windows: a repeated command opens another one
    // instead of raising the first.
    ASSERT_EQ(opened.size(), 6u);
    for (QWidget* other : opened) {
        const char* name = other->metaObject()->className();
        EXPECT_FALSE(other->frameGeometry().intersects(window->frameGeometry())) << name;
        EXPECT_TRUE(screen.contains(other->frameGeometry())) << name;
        const bool resizable = qobject_cast<WaveformWindow*>(other) != nullptr;
        if (!resizable) {
            EXPECT_FALSE(other->windowFlags().testFlag(Qt::WindowMaximizeButtonHint)) << name;
        }
        EXPECT_EQ(other->minimumSize() != other->maximumSize(), resizable) << name;
        for (QWidget* twin : opened) {
            // Windows of the same class share one meta-object, so comparing the pointers finds the
            // twin.
            if (twin != other && twin->metaObject() == other->metaObject()) {
                EXPECT_NE(twin->pos(), other->pos()) << name << " twins lie exactly on each other";
            }
        }
    }
}

TEST_F(Layout, TheFourthExpansionBoxIsAsHighAsItsNeighbours) {
    window->OpenFile(QString::fromStdString(DemoPath()));
    ChannelChecks checks{};
    // Lives on the stack although it has a parent: it is destroyed first, at the end of the test,
    // and takes itself off the window's list of children.
    SoundSettingsDialog dialog(player(), checks, window.get());
    for (int row = 1; row < SoundSettingsDialog::kRows; ++row) {
        EXPECT_EQ(dialog.ChannelBox(row)->height(), dialog.ChannelBox(0)->height()) << row;
    }
}

TEST_F(Layout, ALongTitleEndsInAnEllipsisWithTheWholeTitleAsTooltip) {
    const struct {
        std::string title;
        bool fits;
    } cases[] = {{"Short", true}, {"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", false}};
    for (const auto& c : cases) {
        NsfBuilder nsf;
        nsf.title = c.title;
        // Both cases write to the same path, so the second open must replace the title and tooltip
        // of the first.
        WriteBytes(home / "titled.nsf", nsf.Bytes());
        ASSERT_TRUE(window->OpenFile(QString::fromStdString((home / "titled.nsf").string())));
        const ElidedLabel* field = window->TextField(MainWindow::kTitle);
        const QString full = QString::fromStdString(c.title);
        EXPECT_EQ(window->Text(MainWindow::kTitle), full);
        // Text() gives the whole title, while ShownText() is what is painted. Only the painted
        // text has to fit the field, measured in the field's own font.
        EXPECT_LE(field->fontMetrics().horizontalAdvance(field->ShownText()), field->contentsRect().width());
        EXPECT_EQ(field->toolTip(), full);
        if (c.fits) {
            EXPECT_EQ(field->ShownText(), full);
        } else {
            // U+2026 is the single ellipsis character; three full stops would not match.
            EXPECT_TRUE(field->ShownText().endsWith(QChar(0x2026))) << field->ShownText().toStdString();
        }
    }
}

}  // namespace
