// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One line of text that changes often, such as a running count: a new text repaints the line
// alone. A QLabel asks for a new layout on every new text, which goes up through the pages and
// the window; once a second that cost more than the rest of a recording. Where the line is too
// narrow the text is cut in the middle with an ellipsis; its size never widens the window.

#include <QString>
#include <QWidget>

namespace window {

class StatusLine : public QWidget {
 public:
  explicit StatusLine(QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  void setText(const QString& text);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

}  // namespace window
