#pragma once

#include <QLabel>

// A one-line label whose text, when it is wider than the label, ends in "…"
// at a whole character instead of being cut through a glyph; the full text
// is its tooltip. text() is always the full text.
class ElidedLabel final : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr) : QLabel(parent) {}

    void SetFullText(const QString& text);
    // What is drawn: the text, or its elided form.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
