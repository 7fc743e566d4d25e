/*
 * Asks for a file name, a length and a fade-out, then records the playlist's current file as WAV,
 * or as a MIDI file when the MIDI engine is chosen. The name and length are proposed when the
 * dialog opens, and the texts in the boxes are parsed only when they are used. Record checks with
 * MayWrite before it replaces a file, then runs the whole recording inside its own call while a
 * progress window keeps events moving. confirmedName_ links Browse and MayWrite, so that the user
 * is not asked twice about the same file.
 */
#include "app/record_dialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>

#include "app/dialog_units.h"
#include "app/error_texts.h"
#include "app/file_dialogs.h"
#include "app/fonts.h"
#include "app/texts.h"
#include "app/window_flags.h"
#include "core/device_factory.h"
#include "core/nsf.h"
#include "playlist/playlist.h"
#include "session/midi_recording.h"
#include "session/recording.h"

// strtol stops at the first character that does not fit: "12abc" gives 12, an empty text 0. The
// clamp matters where long is wider than int, since a huge number would otherwise change its value
// in the cast.
int LeadingNumber(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    const long value = std::strtol(bytes.constData(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

// A negative number becomes 0 and one that is too large kMaxRecordSeconds, so whatever is typed
// gives a usable length.
int RecordSeconds(const QString& text) {
    return std::clamp(LeadingNumber(text), 0, kMaxRecordSeconds);
}

RecordDialog::RecordDialog(CNSF& player, const CPLAYLIST& playlist, QWidget* parent)
    : QDialog(parent), player_(player), playlist_(playlist) {
    setWindowFlags(kFixedDialogFlags);
    setWindowTitle(QString::fromUtf8(text::kRecordCaption));
    setFont(PGothicFont());
    const DialogUnits du(font());
    setFixedSize(du.Size(203, 65));

    (new QLabel(QString::fromUtf8(text::kFileName), this))->setGeometry(du.Rect(5, 5, 65, 8));
    // The MIDI engine makes no samples: it records the messages it sends, as a MIDI file.
    const std::string suggested =
        MidiEngine() ? DefaultMidiRecordingName(player.Path()) : DefaultRecordingName(player.Path());
    fileName_ = new QLineEdit(QString::fromStdString(suggested), this);
    fileName_->setMaxLength(256);
    fileName_->setGeometry(du.Rect(5, 15, 180, 12));
    auto* browse = new QPushButton(QString::fromUtf8(text::kBrowse), this);
    browse->setGeometry(du.Rect(185, 15, 15, 13));
    connect(browse, &QPushButton::clicked, this, &RecordDialog::Browse);

    (new QLabel(QString::fromUtf8(text::kSeconds), this))->setGeometry(du.Rect(5, 35, 26, 8));
    // By default the song is recorded for as long as it has played so far.
    seconds_ = new QLineEdit(QString::number(playlist.Elapsed(0) / 1000), this);
    // Wide enough for the five digits of a day's seconds (86400); the
    // up-down control and the check box move along.
    seconds_->setGeometry(du.Rect(5, 45, 30, 12));
    seconds_->setMaxLength(5);
    const QRect upDown = du.Rect(35, 45, 9, 12);
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    up_->setGeometry(upDown.x(), upDown.y(), upDown.width(), upDown.height() / 2);
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    // The lower button takes the odd pixel: a height of 19 is split into 9 and 10.
    down_->setGeometry(upDown.x(), upDown.y() + upDown.height() / 2, upDown.width(),
                       upDown.height() - upDown.height() / 2);
    for (QToolButton* button : {up_, down_}) {
        // With strong focus a click also gives the button the keyboard focus, which keyPressEvent
        // looks for.
        button->setFocusPolicy(Qt::StrongFocus);
        button->setAutoRepeat(true);
    }
    // The control proposes -1 for up and +1 for down; the box takes the opposite.
    connect(up_, &QToolButton::clicked, this, [this] { Step(-1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(1); });

    fadeOut_ = new QCheckBox(QString::fromUtf8(text::kFadeOut), this);
    fadeOut_->setGeometry(du.Rect(47, 45, 93, 10));
    fadeOut_->setChecked(false);
    ok_ = new QPushButton(QString::fromUtf8(text::kOk), this);
    ok_->setGeometry(du.Rect(150, 45, 50, 14));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &RecordDialog::Record);
    // textEdited reports typing but not setText, so the name set by Browse stays confirmed until
    // the user changes it by hand.
    connect(fileName_, &QLineEdit::textEdited, this, [this] { confirmedName_.clear(); });
}

bool RecordDialog::MidiEngine() const {
    return player_.Engine() == static_cast<int>(SoundEngine::Midi);
}

// The change is subtracted: from 10, Step(-1) gives 11 and Step(1) gives 9, and at 0 the latter
// stays at 0. The box is parsed first, so "12x" steps up to 13.
void RecordDialog::Step(int change) {
    seconds_->setText(
        QString::number(std::clamp(RecordSeconds(seconds_->text()) - change, 0, kMaxRecordSeconds)));
}

void RecordDialog::keyPressEvent(QKeyEvent* event) {
    // Arrow keys work the up-down control while it has the focus.
    const bool onUpDown = focusWidget() == up_ || focusWidget() == down_;
    if (onUpDown && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        // The key sets the direction, whichever of the two buttons has the focus.
        Step(event->key() == Qt::Key_Up ? -1 : 1);
        return;
    }
    QDialog::keyPressEvent(event);
}

void RecordDialog::Browse() {
    QFileDialog dialog(parentWidget(), QString(), QString::fromStdString(player_.Settings().currentPath),
                       QString::fromUtf8(MidiEngine() ? text::kMidiFilters : text::kWavFilters));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(MidiEngine() ? QStringLiteral("mid") : QStringLiteral("wav"));
    PrepareFileDialog(dialog);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        fileName_->setText(dialog.selectedFiles().front());
        confirmedName_ = fileName_->text();  // the file dialog has asked about overwriting
    }
}

bool RecordDialog::MayWrite(const QString& name) {
    // Only an existing regular file needs the question; a new name or a folder passes, and a name
    // that cannot be written shows up as a failed recording.
    if (name == confirmedName_ || !QFileInfo(name).isFile()) return true;
    const auto answer = QMessageBox::question(
        this, QString::fromUtf8(text::kRecordCaption),
        QString::fromUtf8("「%1」は既にあります。\n上書きしますか？").arg(QFileInfo(name).fileName()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

void RecordDialog::Record() {
    RecordRequest request;
    request.fileName = fileName_->text().left(256).toStdString();
    request.seconds = RecordSeconds(seconds_->text());
    request.fadeOut = fadeOut_->isChecked();
    request.inputs = {playlist_.CurrentFile()};
    // A refusal leaves the dialog open with its entries, so another name can be chosen.
    if (!MayWrite(fileName_->text())) return;

    // A modal progress window handles the events as it moves, so that its
    // cancel button (or Esc) can stop the recording; a stopped recording
    // leaves no file.
    QProgressDialog progress(QString::fromUtf8(text::kRecording), QString::fromUtf8(text::kStopRecording), 0,
                             std::max(1, request.seconds * 60), this);
    progress.setWindowTitle(QString::fromUtf8(text::kRecordCaption));
    progress.setWindowModality(Qt::WindowModal);
    // Shows the window at once; by default Qt waits to see whether the work takes long enough.
    progress.setMinimumDuration(0);
    // An automatic reset at the maximum would hide the window and clear the cancelled state that
    // is read below.
    progress.setAutoReset(false);
    // The bar counts 60 steps a second, so 10 seconds make 600. For 0 seconds the maximum is still
    // 1, because Qt shows a range of 0 to 0 as a busy indicator.
    progress.setValue(0);
    request.stop = [&progress] { return progress.wasCanceled(); };
    const auto onProgress = [&progress](int done, int total) {
        // In a modal progress window setValue also handles pending events, which is when a click
        // on cancel gets through. Every 30th step, half a second of the recording, limits that
        // cost, and the last step is always shown.
        if (done == total || done % 30 == 0) progress.setValue(done);
    };
    // Events are handled during the recording, and another press of the button would start a
    // second one inside it.
    ok_->setEnabled(false);
    const RecordResult result =
        MidiEngine() ? RecordMidi(player_, request, onProgress) : RecordWav(player_, request, onProgress);
    // Must be read before close(), because closing a QProgressDialog counts as cancelling it and
    // would hide a real failure.
    const bool cancelled = progress.wasCanceled();
    progress.close();
    ok_->setEnabled(true);
    // A recording the user stopped is no error and gets no message.
    if (!result.ok && !cancelled) {
        QMessageBox::warning(this, QString::fromUtf8(text::kRecordCaption),
                             QString::fromUtf8(MidiEngine() ? "MIDIファイルを保存できませんでした。\n%1"
                                                            : "WAVファイルを保存できませんでした。\n%1")
                                 .arg(RecordFailureText(result)));
    }
    // The dialog closes after a success, a failure and a cancelled recording alike.
    accept();
}
