// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The In/Out page's note of a send that the port has not taken whole yet: how many bytes went out
// of how many were asked, and a button that cancels the rest. Hidden while nothing waits. It is
// given what to show and says when Cancel was clicked; it knows nothing of the link.

#include <QWidget>
#include <cstddef>

class QProgressBar;
class QToolButton;

namespace window {

class SendProgress : public QWidget {
  Q_OBJECT

 public:
  explicit SendProgress(QWidget* parent);

  // `sent` of `asked` bytes; asked 0 hides the note.
  void Show(std::size_t sent, std::size_t asked);

  QProgressBar* Bar() const { return bar_; }
  QToolButton* CancelButton() const { return cancel_; }

 signals:
  void CancelClicked();

 private:
  QProgressBar* bar_;
  QToolButton* cancel_;
};

}  // namespace window
