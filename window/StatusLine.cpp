// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/StatusLine.h"

#include <QPainter>

namespace window {

StatusLine::StatusLine(QWidget* parent) : QWidget(parent) {
  // Ignored lets the layout give any width, whatever the hint says; Fixed holds the height to
  // sizeHint().
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// Setting an equal text schedules no repaint and leaves the accessible name alone.
void StatusLine::setText(const QString& text) {
  if (text != text_) {
    text_ = text;
    setAccessibleName(text);
    update();
  }
}

QSize StatusLine::sizeHint() const {
  return {0, fontMetrics().height()};
}

QSize StatusLine::minimumSizeHint() const {
  return sizeHint();
}

void StatusLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  // Cut anew from the full text_ at each paint, so a widened line shows more again.
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text_, Qt::ElideMiddle, width()));
}

}  // namespace window
