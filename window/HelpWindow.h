// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's own help, built into it: the tour of the pages and their shortcuts, recording
// and replay, and driving the window from a script, as the README gives them; and what the program
// is: its version and commit, its licence with the whole text, and where the manual pages are.
// A window of its own beside the main one, not a modal box: the link goes on while it is open.

#include <QWidget>

class QTabWidget;

namespace window {

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit HelpWindow(QWidget* parent);

  void ShowHelp();
  void ShowAbout();

 private:
  void Raise(QWidget* page);

  QTabWidget* pages_;
  QWidget* help_;
  QWidget* about_;
};

}  // namespace window
