#pragma once

#include <QDialog>

class CNSF;
class CPLAYLIST;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

// The leading decimal number of a text (optional sign); 0 when there is none.
int LeadingNumber(const QString& text);
// The seconds a box's text asks for, within what can be recorded: 0 to a day.
int RecordSeconds(const QString& text);

// Dialog 132: file name, length and fade-out of a WAV recording of the
// current song. OK asks before overwriting a file, renders at once in a
// progress window that can stop it, and reports a failure in a message box.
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
    // Whether `name` may be written: it is new, or the user says so.
    bool MayWrite(const QString& name);

    CNSF& player_;
    const CPLAYLIST& playlist_;
    QLineEdit* fileName_;
    QLineEdit* seconds_;
    QCheckBox* fadeOut_;
    QPushButton* ok_;
    QToolButton* up_;
    QToolButton* down_;
    QString confirmedName_;  // chosen in the file dialog, which asked already
};
