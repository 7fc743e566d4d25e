#pragma once

#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <string>

class CNSF;
class MemoryImage;
class QLineEdit;
class QListWidget;
class QScrollBar;

// The listing: the column header, then ten rows of 16 bytes from row `position`.
QStringList DumpListing(const MemoryImage& memory, int position);
// The first row for the address box's text: its leading hexadecimal digits
// (none: 0), as row number = (value >> 4) & 0xFFF, at most the last page.
int AddressBoxPosition(const QString& text);
// Writes the 65536 bytes of the image; false with the reason when it cannot
// (and, when asked, the system's error number).
bool SaveMemoryImage(const MemoryImage& memory, const std::string& path, std::string& error,
                     int* errorNumber = nullptr);

// Window 110: the live hexadecimal listing of the memory image, ten times a
// second, and its Save command. Modeless; each opening makes another one.
class MemoryDumpWindow final : public QDialog {
    Q_OBJECT

public:
    static constexpr int kLastPosition = 4086;

    MemoryDumpWindow(const CNSF& player, QWidget* parent);

    QListWidget* Listing() const { return listing_; }
    QLineEdit* AddressBox() const { return address_; }
    QScrollBar* ScrollBar() const { return scroll_; }
    QStringList Lines() const;
    // Fills the listing from the scroll bar's position.
    void Refresh();
    // Saves to `path`; a failure is shown in a message box, in Japanese.
    bool SaveTo(const QString& path);

private:
    void Save();

    const CNSF& player_;
    QListWidget* listing_;
    QLineEdit* address_;
    QScrollBar* scroll_;
    QTimer timer_;
};
