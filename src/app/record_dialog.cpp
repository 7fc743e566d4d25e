#include "app/record_dialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>

#include "app/dialog_units.h"
#include "app/fonts.h"
#include "app/texts.h"
#include "app/window_flags.h"
#include "core/nsf.h"
#include "playlist/playlist.h"
#include "session/recording.h"

int LeadingNumber(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    const long value = std::strtol(bytes.constData(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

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
    fileName_ = new QLineEdit(QString::fromStdString(DefaultRecordingName(player.Path())), this);
    fileName_->setMaxLength(256);
    fileName_->setGeometry(du.Rect(5, 15, 180, 12));
    auto* browse = new QPushButton(QString::fromUtf8(text::kBrowse), this);
    browse->setGeometry(du.Rect(185, 15, 15, 13));
    connect(browse, &QPushButton::clicked, this, &RecordDialog::Browse);

    (new QLabel(QString::fromUtf8(text::kSeconds), this))->setGeometry(du.Rect(5, 35, 26, 8));
    // By default the song is recorded for as long as it has played so far.
    seconds_ = new QLineEdit(QString::number(playlist.Elapsed(0) / 1000), this);
    seconds_->setGeometry(du.Rect(5, 45, 20, 12));
    const QRect upDown = du.Rect(25, 45, 9, 12);
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    up_->setGeometry(upDown.x(), upDown.y(), upDown.width(), upDown.height() / 2);
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    down_->setGeometry(upDown.x(), upDown.y() + upDown.height() / 2, upDown.width(),
                       upDown.height() - upDown.height() / 2);
    for (QToolButton* button : {up_, down_}) {
        button->setFocusPolicy(Qt::StrongFocus);
        button->setAutoRepeat(true);
    }
    // The control proposes -1 for up and +1 for down; the box takes the opposite.
    connect(up_, &QToolButton::clicked, this, [this] { Step(-1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(1); });

    fadeOut_ = new QCheckBox(QString::fromUtf8(text::kFadeOut), this);
    fadeOut_->setGeometry(du.Rect(40, 45, 93, 10));
    fadeOut_->setChecked(false);
    ok_ = new QPushButton(QString::fromUtf8(text::kOk), this);
    ok_->setGeometry(du.Rect(150, 45, 50, 14));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &RecordDialog::Record);

    progress_ = new QProgressBar(this);
    progress_->setGeometry(du.Rect(40, 32, 105, 9));
    progress_->setTextVisible(false);
    progress_->hide();
}

void RecordDialog::Step(int change) {
    seconds_->setText(
        QString::number(std::clamp(RecordSeconds(seconds_->text()) - change, 0, kMaxRecordSeconds)));
}

void RecordDialog::keyPressEvent(QKeyEvent* event) {
    // Arrow keys work the up-down control while it has the focus.
    const bool onUpDown = focusWidget() == up_ || focusWidget() == down_;
    if (onUpDown && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        Step(event->key() == Qt::Key_Up ? -1 : 1);
        return;
    }
    QDialog::keyPressEvent(event);
}

void RecordDialog::Browse() {
    QFileDialog dialog(parentWidget(), QString(), QString::fromStdString(player_.Settings().currentPath),
                       QString::fromUtf8(text::kWavFilters));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("wav"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        fileName_->setText(dialog.selectedFiles().front());
    }
}

void RecordDialog::Record() {
    RecordRequest request;
    request.fileName = fileName_->text().left(256).toStdString();
    request.seconds = RecordSeconds(seconds_->text());
    request.fadeOut = fadeOut_->isChecked();
    request.inputs = {playlist_.CurrentFile()};

    progress_->setRange(0, std::max(1, request.seconds * 60));
    progress_->setValue(0);
    progress_->show();
    ok_->setEnabled(false);
    // Rendering holds the only thread: paint the bar directly, handling no events.
    const auto progress = [this](int done, int total) {
        if (done == total || done % 60 == 0) {
            progress_->setValue(done);
            progress_->repaint();
        }
    };
    const RecordResult result = RecordWav(player_, request, progress);
    if (!result.ok) {
        QMessageBox::warning(this, QString::fromUtf8(text::kRecordCaption),
                             QString::fromStdString(result.error));
    }
    accept();
}
