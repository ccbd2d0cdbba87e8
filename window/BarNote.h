// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A line of text in the connection bar, from right of the help button to the bar's end, cut in the
// middle with an ellipsis where the bar is too narrow for all of it. The bar places its controls
// by hand, so the note follows the bar's width itself, on every resize of the bar.

#include <QLabel>
#include <QString>
#include <functional>

namespace window {

class BarNote : public QLabel {
 public:
  static constexpr int kLeft = 302;  // right of the help button and the Reconnect box
  static constexpr int kMargin = 8;

  BarNote(QString text, QWidget* bar);

  void SetText(QString text);
  // Runs on a click on the note; empty: none.
  std::function<void()> OnClick;

  bool eventFilter(QObject* watched, QEvent* event) override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void Fit();

  QString text_;
};

}  // namespace window
