// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A line beside the raw command entry that says, as the text is typed, what a click of Send will
// send: the bytes, parsed by the same rules as the click, or why it sends nothing. It only tells
// (on the screen, and to a screen reader in the entry's description); the entry's text and the
// click are as they were.

#include <QLabel>

class QLineEdit;

namespace window {

class EntryPreview : public QLabel {
  Q_OBJECT

 public:
  EntryPreview(QLineEdit* entry, QWidget* parent);

  // What the line says for `text` in the entry; nothing for an empty entry.
  static QString Describe(const QString& text);

 private:
  void Show(const QString& text);

  QLineEdit* entry_;
};

}  // namespace window
