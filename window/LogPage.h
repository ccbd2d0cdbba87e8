// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Log" page: the log list, the find bar under it, and what the operator does with the
// lines: copy, find, show or hide the times, clear and save them, and have them written to a
// file as they come (the window does the writing; the page asks for it and shows the file).

#include <QString>
#include <QWidget>
#include <functional>

#include "window/MessageShower.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace window {

class LogList;

class LogPage : public QWidget {
  Q_OBJECT

 public:
  explicit LogPage(MessageShower showMessage, QWidget* parent = nullptr);

  LogList* List() const { return list_; }
  QWidget* FindBar() const { return findBar_; }
  QLineEdit* FindField() const { return findField_; }
  // "Not found" while the last search found nothing, empty otherwise.
  QString FindStatus() const;

  // Ctrl+F: opens the find bar with its field focused and its text selected.
  void ShowFindBar();
  void HideFindBar();
  // Finds the field's text after (or before) the current row; false when no line holds it.
  bool Find(bool forward);

  // Ctrl+S: asks for a file and saves the log to it.
  void SaveAs();
  // Writes every line to `path` as UTF-8, each as its time, a tab, its text; the file is
  // written beside the target and renamed into place, so an existing file is either replaced
  // whole or left as it was (SaveFile.h); a device, a pipe or a socket is never written. A failure
  // shows a message box with the reason and returns false.
  bool SaveTo(const QString& path);

  // The list's context menu, built afresh so that its items reflect the list's state.
  QMenu* ContextMenu(QWidget* parent);

  // Whether the bytes sent to the box get lines of their own ("Show sent bytes"); off at first.
  bool SentBytesShown() const { return sentBytesShown_; }
  void SetSentBytesShown(bool shown);

  bool eventFilter(QObject* watched, QEvent* event) override;

  // "Log to file…": asks for the file and, when the log holds lines, whether to write them
  // first; then asks the window to start (LogToFileAsked). Nothing happens on a cancel.
  void LogToFile();
  // The file the log is written to, shown under the list; empty: none, and the label goes.
  void ShowLogFile(const QString& path);
  QLabel* LogFileLabel() const { return logFileLabel_; }

 signals:
  void SentBytesShownChanged(bool shown);
  void LogToFileAsked(const QString& path, bool withEarlierLines);
  void StopLogToFileAsked();

 private:
  // Just below the current row, or amid the list while that row is out of sight.
  QPoint KeyboardMenuPlace() const;
  void PopUpContextMenu(QPoint global);
  // Beside the field ("Not found"), or nothing.
  void ShowStatus(const QString& status);

  MessageShower showMessage_;
  LogList* list_;
  QWidget* findBar_;
  QLineEdit* findField_;
  QLabel* findStatus_;
  QLabel* logFileLabel_;
  QString logFile_;
  QAction* findAction_;
  QAction* saveAction_;
  QString lastSavePath_;
  bool sentBytesShown_ = false;
};

}  // namespace window
