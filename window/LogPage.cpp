// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/LogPage.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "window/LogList.h"
#include "window/SaveFile.h"

namespace window {

// Builds the log page from the list, the log file's label and the find bar, and carries out the
// operator's commands. Keys, buttons and menu entries lead to the same few methods: Find()
// searches through the list and reports through ShowStatus(), while SaveAs() picks a path for
// SaveTo() to write. Logging to a file is only asked for here, by signals; ShowLogFile() records
// the path in logFile_, by which ContextMenu() offers either to start or to stop. Each menu is
// new, but shares findAction_ and saveAction_ with the page's shortcuts.
LogPage::LogPage(MessageShower showMessage, QWidget* parent)
    : QWidget(parent), showMessage_(std::move(showMessage)), list_(new LogList(this)) {
  list_->setAccessibleName(tr("Log"));
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](QPoint at) { PopUpContextMenu(list_->viewport()->mapToGlobal(at)); });
  // From the keyboard (the menu key, and Shift+F10 for keyboards without one, as in other
  // desktop programs) the menu opens at the current row, which is what it acts on.
  list_->installEventFilter(this);
  auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), list_);
  // Limited to the list's own focus, so Shift+F10 in the find field does not open the list's menu.
  menuKey->setContext(Qt::WidgetShortcut);
  connect(menuKey, &QShortcut::activated, this, [this] { PopUpContextMenu(KeyboardMenuPlace()); });

  findBar_ = new QWidget(this);
  findBar_->setObjectName("FindBar");
  findField_ = new QLineEdit(findBar_);
  findField_->setObjectName("FindField");
  // What the field is for, shown while it is empty and spoken whatever it holds.
  const QString findWhat = tr("Find in the log");
  findField_->setPlaceholderText(findWhat);
  findField_->setAccessibleName(findWhat);
  findField_->setClearButtonEnabled(true);
  auto* previous = new QPushButton(tr("Previous"), findBar_);
  previous->setObjectName("FindPrevious");
  auto* next = new QPushButton(tr("Next"), findBar_);
  next->setObjectName("FindNext");
  for (QPushButton* button : {previous, next}) {
    button->setAutoDefault(false);
    // Tab reaches the buttons, but a click leaves the focus in the field, so typing can go on
    // between searches.
    button->setFocusPolicy(Qt::TabFocus);
  }
  findStatus_ = new QLabel(findBar_);
  auto* close = new QToolButton(findBar_);
  close->setObjectName("FindClose");
  close->setText(QStringLiteral("\u00D7"));
  close->setToolTip(tr("Close the find bar (Esc)"));
  close->setAutoRaise(true);
  auto* barLayout = new QHBoxLayout(findBar_);
  barLayout->setContentsMargins(4, 2, 4, 2);
  barLayout->addWidget(findField_, 1);
  barLayout->addWidget(previous);
  barLayout->addWidget(next);
  barLayout->addWidget(findStatus_);
  barLayout->addWidget(close);
  findBar_->hide();

  connect(findField_, &QLineEdit::returnPressed, this, [this] { Find(true); });
  // "Not found" speaks of the text searched for last, so the first edit takes it away.
  connect(findField_, &QLineEdit::textEdited, this, [this] { ShowStatus({}); });
  connect(next, &QPushButton::clicked, this, [this] { Find(true); });
  connect(previous, &QPushButton::clicked, this, [this] { Find(false); });
  connect(close, &QToolButton::clicked, this, &LogPage::HideFindBar);
  auto* backwards = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Return), findField_);
  backwards->setContext(Qt::WidgetShortcut);
  connect(backwards, &QShortcut::activated, this, [this] { Find(false); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), findBar_);
  // Esc works from the field and from the bar's buttons, but not from the list.
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &LogPage::HideFindBar);

  // Small and grey, as the connection bar's notes: a reminder, not a control.
  logFileLabel_ = new QLabel(this);
  logFileLabel_->setObjectName("LogFileLabel");
  logFileLabel_->setForegroundRole(QPalette::PlaceholderText);
  logFileLabel_->setContentsMargins(4, 1, 4, 1);
  // A file name may hold characters that look like markup; as plain text they show as they are.
  logFileLabel_->setTextFormat(Qt::PlainText);
  // A long name is cut at the page's edge rather than widening the window; the tooltip has it all.
  logFileLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  logFileLabel_->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(list_, 1);
  layout->addWidget(logFileLabel_);
  layout->addWidget(findBar_);

  // Shortcuts of the whole window while the page is shown (a hidden widget's shortcuts are off),
  // so that they work from the list, the find bar and the page's tab alike.
  const auto pageAction = [this](const QString& text, const QKeySequence& keys) {
    auto* action = new QAction(text, this);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setShortcutVisibleInContextMenu(true);  // those in the context menu show their keys
    // An action's shortcut works only once the action belongs to a widget; being the page's child
    // object is not enough.
    addAction(action);
    return action;
  };
  findAction_ = pageAction(tr("Find..."), QKeySequence::Find);
  connect(findAction_, &QAction::triggered, this, &LogPage::ShowFindBar);
  saveAction_ = pageAction(tr("Save as..."), QKeySequence::Save);
  connect(saveAction_, &QAction::triggered, this, &LogPage::SaveAs);
  connect(pageAction(tr("Find next"), QKeySequence::FindNext), &QAction::triggered, this,
          [this] { Find(true); });
  connect(pageAction(tr("Find previous"), QKeySequence::FindPrevious), &QAction::triggered, this,
          [this] { Find(false); });
}

QString LogPage::FindStatus() const {
  return findStatus_->text();
}

void LogPage::ShowFindBar() {
  findBar_->show();
  findField_->setFocus(Qt::ShortcutFocusReason);
  // With the old text selected, typing replaces it, while Enter searches for it again.
  findField_->selectAll();
}

void LogPage::HideFindBar() {
  findBar_->hide();
  // Cleared on closing, or an old "Not found" would still stand there when the bar opens again.
  ShowStatus({});
  // Without this, hiding a focused field would leave Qt to pass the focus on along the tab order.
  list_->setFocus(Qt::OtherFocusReason);
}

bool LogPage::Find(bool forward) {
  // Asks whether the bar itself is hidden, not whether it is on screen: while another tab covers
  // the page, an open bar still counts as open and is not opened again.
  if (!findBar_->isVisibleTo(this)) {
    ShowFindBar();
  }
  if (findField_->text().isEmpty()) {
    ShowStatus({});
    return false;
  }
  const bool found = list_->FindNext(findField_->text(), forward);
  ShowStatus(found ? QString() : tr("Not found"));
  return found;
}

void LogPage::ShowStatus(const QString& status) {
  findStatus_->setText(status);
  // In the field too, where the focus is: a screen reader tells a change of its description.
  findField_->setAccessibleDescription(status);
}

void LogPage::SaveAs() {
  const QString suggested = lastSavePath_.isEmpty()
                                ? QDir::home().filePath(QStringLiteral("vantorel-log.txt"))
                                : lastSavePath_;
  const QString path = QFileDialog::getSaveFileName(this, tr("Save the log"), suggested,
                                                    tr("Text files (*.txt);;All files (*)"));
  // An empty path means the dialog was cancelled. The path is remembered only after a successful
  // save, so a failed one does not become the next suggestion.
  if (!path.isEmpty() && SaveTo(path)) {
    lastSavePath_ = path;
  }
}

bool LogPage::SaveTo(const QString& path) {
  const QString reason = SaveFile(path, [this](QIODevice& file) {
    // The last row is included: three lines give rows 0 to 2, and an empty log gives 0 to -1.
    return list_->WriteRows(0, list_->Count() - 1, [&file](std::string_view piece) {
      // A write can return -1 or fewer bytes than asked; only the full size counts as success.
      return file.write(piece.data(), static_cast<qint64>(piece.size())) ==
             static_cast<qint64>(piece.size());
    });
  });
  if (reason.isEmpty()) {
    return true;
  }
  showMessage_(tr("Could not save the log to %1").arg(QDir::toNativeSeparators(path)), reason);
  return false;
}

bool LogPage::eventFilter(QObject* watched, QEvent* event) {
  // Only the keyboard's request is taken here, as its place is the current row. One from the mouse
  // goes on to customContextMenuRequested, which carries the pointer's position.
  if (watched == list_ && event->type() == QEvent::ContextMenu &&
      static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
    PopUpContextMenu(KeyboardMenuPlace());
    // Reports the event as handled; passed on, it would raise customContextMenuRequested too and
    // open a second menu.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

QPoint LogPage::KeyboardMenuPlace() const {
  const QRect row = list_->VisualRect(list_->CurrentRow());
  const QWidget* viewport = list_->viewport();
  return viewport->mapToGlobal(row.isEmpty() ? viewport->rect().center() : row.bottomLeft());
}

void LogPage::PopUpContextMenu(QPoint global) {
  QMenu* menu = ContextMenu(this);
  // Each opening makes a new menu with the page as parent; without this they would pile up until
  // the page is destroyed. popup() returns at once, so the menu cannot be a local object either.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(global);
}

// The caller decides how long the menu lives: `parent` owns it, and PopUpContextMenu() also has it
// deleted on closing. Entries are enabled by the state at this moment and do not follow later
// changes.
QMenu* LogPage::ContextMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  const bool any = list_->Count() > 0;
  // The keys beside each entry are reminders only: the list and the page take them themselves.
  // Shown even where the platform leaves shortcuts out of context menus.
  const auto item = [menu](const QString& text, const QKeySequence& keys, bool enabled) {
    QAction* action = menu->addAction(text);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WidgetShortcut);
    action->setShortcutVisibleInContextMenu(true);
    action->setEnabled(enabled);
    return action;
  };
  // Row 0 is a valid start of a selection, hence >= 0; a negative first row leaves Copy disabled.
  connect(item(tr("Copy"), QKeySequence::Copy, list_->SelectionFirst() >= 0), &QAction::triggered,
          list_, &LogList::CopySelection);
  connect(item(tr("Select all"), QKeySequence::SelectAll, any), &QAction::triggered, list_,
          &LogList::SelectAll);
  connect(item(tr("Go to the end"), QKeySequence(Qt::Key_End), any), &QAction::triggered, list_,
          &LogList::FollowEnd);
  menu->addSeparator();
  // The page's own action, not one made by item(): the menu only shows it, so deleting the menu
  // leaves the action and its shortcut working.
  menu->addAction(findAction_);
  QAction* times = menu->addAction(tr("Show times"));
  times->setCheckable(true);
  // Set before the connection is made, so that showing the present state does not raise toggled
  // and call the list. The next entry keeps the same order.
  times->setChecked(list_->TimeShown());
  connect(times, &QAction::toggled, list_, &LogList::SetTimeShown);
  QAction* sent = menu->addAction(tr("Show sent bytes"));
  sent->setCheckable(true);
  sent->setChecked(sentBytesShown_);
  connect(sent, &QAction::toggled, this, &LogPage::SetSentBytesShown);
  menu->addSeparator();
  QAction* clear = menu->addAction(tr("Clear"));
  clear->setEnabled(any);
  connect(clear, &QAction::triggered, list_, &LogList::Clear);
  menu->addAction(saveAction_);
  if (logFile_.isEmpty()) {
    connect(menu->addAction(tr("Log to file…")), &QAction::triggered, this, &LogPage::LogToFile);
  } else {
    connect(menu->addAction(tr("Stop logging to file")), &QAction::triggered, this,
            &LogPage::StopLogToFileAsked);
  }
  return menu;
}

void LogPage::SetSentBytesShown(bool shown) {
  // The signal tells of a real change only; setting the same value again is silent.
  if (shown != sentBytesShown_) {
    sentBytesShown_ = shown;
    emit SentBytesShownChanged(shown);
  }
}

void LogPage::LogToFile() {
  QFileDialog dialog(this, tr("Log to file"),
                     QDir::home().filePath(QStringLiteral("vantorel-log.txt")));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The lines are added at the file's end: nothing is replaced, so there is nothing to confirm.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilters({tr("Text files (*.txt)"), tr("All files (*)")});
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return;
  }
  const QString path = dialog.selectedFiles().constFirst();
  bool earlier = false;
  // An empty log has nothing earlier to write, so the question is skipped and `earlier` stays
  // false.
  if (list_->Count() > 0) {
    QMessageBox ask(QMessageBox::Question, tr("Log to file"),
                    tr("The log already holds lines. Write them to the file first, so that it "
                       "holds the whole session?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    ask.setDefaultButton(QMessageBox::Yes);
    const int answer = ask.exec();
    // Cancel, which Esc also chooses, drops the whole request including the file just picked; No
    // still starts, without the earlier lines.
    if (answer == QMessageBox::Cancel) {
      return;
    }
    earlier = answer == QMessageBox::Yes;
  }
  // logFile_ is not set here: the menu goes on offering "Log to file…" until ShowLogFile() is
  // called with a path.
  emit LogToFileAsked(path, earlier);
}

void LogPage::ShowLogFile(const QString& path) {
  logFile_ = path;
  logFileLabel_->setVisible(!path.isEmpty());
  const QString native = QDir::toNativeSeparators(path);
  // Only the last part of the path is shown: "/tmp/a/log.txt" reads "Logging to log.txt", and the
  // tooltip gives the whole path. For an empty path the texts are set too, but the label is
  // already hidden.
  logFileLabel_->setText(tr("Logging to %1").arg(QFileInfo(path).fileName()));
  logFileLabel_->setToolTip(tr("Every line is written to %1 as it arrives").arg(native));
}

}  // namespace window
