// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/BarNote.h"

#include <QEvent>
#include <algorithm>
#include <utility>

namespace window {

BarNote::BarNote(QString text, QWidget* bar) : QLabel(bar), text_(std::move(text)) {
  bar->installEventFilter(this);
  // A screen reader reads the whole note, however much of it the bar has room for.
  setAccessibleName(text_);
  Fit();
}

void BarNote::SetText(QString text) {
  text_ = std::move(text);
  Fit();
}

void BarNote::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  if (OnClick) {
    OnClick();
  }
}

bool BarNote::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    Fit();
  }
  return QLabel::eventFilter(watched, event);
}

void BarNote::Fit() {
  const int width = std::max(0, parentWidget()->width() - kLeft - kMargin);
  setGeometry(kLeft, 12, width, fontMetrics().height() + 2);
  setText(fontMetrics().elidedText(text_, Qt::ElideMiddle, width));
}

}  // namespace window
