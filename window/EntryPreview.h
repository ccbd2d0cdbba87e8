// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A line beside the raw command entry that says, as the text is typed, what a click of Send will
// send: the bytes, parsed by the same rules as the click, or why it sends nothing. It only tells;
// the entry and the click are as they were.

#include <QLabel>

class QLineEdit;

namespace window {

class EntryPreview : public QLabel {
  Q_OBJECT

 public:
  EntryPreview(const QLineEdit* entry, QWidget* parent);

  // What the line says for `text` in the entry (the whole of it; the line elides what its width
  // does not hold).
  static QString Describe(const QString& text);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Show(const QString& text);

  QString full_;
};

}  // namespace window
