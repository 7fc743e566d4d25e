/*
 * Shows the player's 64 KB memory image as a hexadecimal listing and writes it to a binary file.
 * The scroll bar's value alone decides which row is on top: a typed address moves the bar, and the
 * bar and a 100 ms timer both lead to Refresh, which builds the rows anew from the player's
 * memory. Saving runs from the menu through a file dialog to SaveTo, which turns a failed write
 * into a message box.
 */
#include "app/memory_dump_window.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/dialog_units.h"
#include "app/error_texts.h"
#include "app/file_dialogs.h"
#include "app/fonts.h"
#include "app/texts.h"
#include "app/window_flags.h"
#include "core/nsf.h"

// Expects a position from 0 to MemoryDumpWindow::kLastPosition. At 4086 the ten rows are 4086 to
// 4095, so the last one is [FFF0] and the last address 65535; a larger position would wrap to
// address 0 in the cast below.
QStringList DumpListing(const MemoryImage& memory, int position) {
    QStringList lines{QStringLiteral("        00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F")};
    for (int i = 0; i < 10; ++i) {
        const int row = position + i;
        char line[80];
        // The prefix takes 7 characters and each byte 3 more, 55 in all, so `line` has room and
        // the remaining size cannot go below zero.
        int at = std::snprintf(line, sizeof line, "[%04X]:", row * 16);
        for (int b = 0; b < 16; ++b) {
            const auto address = static_cast<std::uint16_t>(row * 16 + b);
            at += std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), " %02X",
                                memory[address]);
        }
        lines.append(QString::fromLatin1(line));
    }
    return lines;
}

int AddressBoxPosition(const QString& text) {
    const QByteArray bytes = text.left(256).toLatin1();
    const long value = std::strtol(bytes.constData(), nullptr, 16);
    // "C123" gives 0xC12, the row that starts at C120. "FFFF" gives 4095 and is held at 4086,
    // which shows FF60 to FFFF. The mask drops digits above the fourth ("12345" gives 0x234) and
    // keeps a negative number from becoming a negative row.
    return std::min(static_cast<int>((value >> 4) & 0xFFF), MemoryDumpWindow::kLastPosition);
}

bool SaveMemoryImage(const MemoryImage& memory, const std::string& path, std::string& error,
                     int* errorNumber) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        if (errorNumber != nullptr) *errorNumber = errno;
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    if (std::fwrite(memory.data(), 1, MemoryImage::kSize, file.get()) != MemoryImage::kSize) {
        if (errorNumber != nullptr) *errorNumber = errno;
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The window deletes itself when closed, so it has to be made with new. The player is kept by
// reference and must outlive it.
MemoryDumpWindow::MemoryDumpWindow(const CNSF& player, QWidget* parent) : QDialog(parent), player_(player) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(kFixedDialogFlags);
    setWindowTitle(QString::fromUtf8(text::kMemoryDumpCaption));
    setFont(GothicFont());
    const DialogUnits du(font());

    auto* menu = new QMenuBar(this);
    QMenu* file = menu->addMenu(QString::fromUtf8(text::kFileMenu));
    QAction* save = file->addAction(QString::fromUtf8(text::kSave));
    save->setData(cmd::kSaveDump);
    connect(save, &QAction::triggered, this, &MemoryDumpWindow::Save);
    // There is no layout here: the menu bar is placed by hand, and its height moves every control
    // below it down and is added to the window's height.
    const int top = menu->sizeHint().height();
    menu->setGeometry(0, 0, du.X(252), top);

    auto* label = new QLabel(QString::fromUtf8(text::kAddress), this);
    label->setGeometry(du.Rect(145, 5, 40, 8).translated(0, top));
    address_ = new QLineEdit(this);
    address_->setGeometry(du.Rect(190, 5, 50, 12).translated(0, top));
    listing_ = new QListWidget(this);
    // Only the address box takes keys: the arrows are the program's song steps.
    listing_->setFocusPolicy(Qt::NoFocus);
    listing_->setGeometry(du.Rect(5, 20, 230, 95).translated(0, top));
    listing_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_ = new QScrollBar(Qt::Vertical, this);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setGeometry(du.Rect(235, 20, 10, 95).translated(0, top));
    scroll_->setRange(0, kLastPosition);
    scroll_->setSingleStep(1);
    scroll_->setPageStep(10);
    setFixedSize(du.X(252), du.Y(119) + top);

    connect(scroll_, &QScrollBar::valueChanged, this, &MemoryDumpWindow::Refresh);
    connect(address_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // setValue signals only when the row really changes; the Refresh after it updates the
        // listing also when the new text leads to the same row.
        scroll_->setValue(AddressBoxPosition(text));
        Refresh();
    });
    // Fills the listing at once instead of leaving it empty until the first tick.
    Refresh();
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &MemoryDumpWindow::Refresh);
    timer_.start(100);
}

QStringList MemoryDumpWindow::Lines() const {
    QStringList lines;
    for (int i = 0; i < listing_->count(); ++i) lines.append(listing_->item(i)->text());
    return lines;
}

void MemoryDumpWindow::Refresh() {
    listing_->clear();
    listing_->addItems(DumpListing(player_.Memory(), scroll_->value()));
}

bool MemoryDumpWindow::SaveTo(const QString& path) {
    std::string error;
    int errorNumber = 0;
    // The English text in `error` is not shown; the message is made from the error number instead.
    if (SaveMemoryImage(player_.Memory(), path.toStdString(), error, &errorNumber)) return true;
    QMessageBox::warning(this, QString::fromUtf8(text::kMemoryDumpCaption),
                         QString::fromUtf8("「%1」を保存できませんでした。\n%2")
                             .arg(QFileInfo(path).fileName(), SystemErrorText(errorNumber)));
    return false;
}

void MemoryDumpWindow::Save() {
    QFileDialog dialog(this, QString(), QString::fromUtf8(text::kDumpFileName),
                       QString::fromUtf8(text::kDumpFilters));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added when the typed name has no suffix: "dump" becomes "dump.bin".
    dialog.setDefaultSuffix(QStringLiteral("bin"));
    dialog.selectFile(QString::fromUtf8(text::kDumpFileName));
    PrepareFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    SaveTo(dialog.selectedFiles().front());
}
