#pragma once

#include <QDialog>

class CNSF;
class CPLAYLIST;
class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

// The leading decimal number of a text (optional sign); 0 when there is none.
int LeadingNumber(const QString& text);
// The seconds a box's text asks for, within what can be recorded: 0 to a day.
int RecordSeconds(const QString& text);

// Dialog 132: file name, length and fade-out of a WAV recording of the
// current song. OK renders it at once, showing the progress, and reports a
// failure in a message box.
class RecordDialog final : public QDialog {
    Q_OBJECT

public:
    RecordDialog(CNSF& player, const CPLAYLIST& playlist, QWidget* parent);

    QLineEdit* FileNameBox() const { return fileName_; }
    QLineEdit* SecondsBox() const { return seconds_; }
    QCheckBox* FadeOutBox() const { return fadeOut_; }
    QPushButton* OkButton() const { return ok_; }
    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }
    // The up-down control: `change` seconds off the box, never below 0.
    void Step(int change);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // In the MIDI engine the recording is a Standard MIDI File.
    bool MidiEngine() const;
    void Browse();
    void Record();

    CNSF& player_;
    const CPLAYLIST& playlist_;
    QLineEdit* fileName_;
    QLineEdit* seconds_;
    QCheckBox* fadeOut_;
    QPushButton* ok_;
    QToolButton* up_;
    QToolButton* down_;
    QProgressBar* progress_;
};
