/*
 * Draws a label's text cut to its present width: ShownText works out the elided form at each
 * paint, so a resize needs no extra step.
 */
#include "app/elided_label.h"

#include <QPainter>

void ElidedLabel::SetFullText(const QString& text) {
    setText(text);
    setToolTip(text);
}

QString ElidedLabel::ShownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, ShownText());
}
