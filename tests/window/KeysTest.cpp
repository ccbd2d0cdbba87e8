// SPDX-License-Identifier: GPL-3.0-or-later
// The window as a keyboard user and a screen reader meet it: the name of every control, the round
// that Tab makes, and the keys that open the port list. The window on the offscreen platform, its
// link on the fakes.

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <functional>

#include "tests/support/WindowOnFakes.h"
#include "window/HelpWindow.h"
#include "window/LogList.h"
#include "window/LogPage.h"
#include "window/Main.h"
#include "window/PlotPage.h"
#include "window/PowerSlider.h"
#include "window/SendProgress.h"

using support::WindowOnFakes;
using window::TForm1;

namespace {

QString NameOf(QObject* object) {
  return object->objectName().isEmpty() ? QString(object->metaObject()->className())
                                        : object->objectName();
}

QString Spoken(QWidget* widget, QAccessible::Text kind = QAccessible::Name) {
  return QAccessible::queryAccessibleInterface(widget)->text(kind);
}

// The controls shown under `root` that a screen reader would meet without a name: those that take
// the focus and those that show something read-only. A label that shows nothing says nothing,
// and a widget that hands its focus to another (the tab widget, a combo box's line edit) is read
// through that one.
QStringList Unnamed(QWidget* root) {
  QStringList found;
  const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
    for (int i = 0; i < node->childCount(); ++i) {
      QAccessibleInterface* child = node->child(i);
      auto* widget = child != nullptr ? qobject_cast<QWidget*>(child->object()) : nullptr;
      if (widget == nullptr || !widget->isVisible()) {
        continue;  // a list's items are its own business (LogListTest)
      }
      const auto* label = qobject_cast<QLabel*>(widget);
      const bool says = !(label != nullptr && label->text().isEmpty());
      const bool control = child->state().focusable && widget->focusProxy() == nullptr;
      if (says && (control || child->state().readOnly) &&
          child->text(QAccessible::Name).trimmed().isEmpty()) {
        found << NameOf(widget);
      }
      walk(child);
    }
  };
  walk(QAccessible::queryAccessibleInterface(root));
  return found;
}

// The widgets that Tab (or Shift+Tab) visits in one round from `first`, pressed as a user would.
QStringList TabRound(QWidget* first, bool backwards = false) {
  first->setFocus(Qt::OtherFocusReason);
  QStringList visited;
  for (int step = 0; step < 100; ++step) {
    QWidget* at = QApplication::focusWidget();
    if (at == nullptr || (step > 0 && at == first)) {
      break;
    }
    visited << NameOf(at);
    QTest::keyClick(at, backwards ? Qt::Key_Backtab : Qt::Key_Tab);
  }
  return visited;
}

QStringList Column(const char* name, int from, int to) {
  QStringList names;
  for (int n = from; n <= to; ++n) {
    names << QString("%1%2").arg(name).arg(n);
  }
  return names;
}

}  // namespace

class KeysTest : public QObject {
  Q_OBJECT

 private slots:
  void everyControlHasAName();
  void inOutRowsAreNamedByWhatTheyAre();
  void tabRound_data();
  void tabRound();
  void displaysTakeAClickAndKeepTheirPlace();
  void altDownOpensThePortList();
  void logMenuFromTheKeyboard_data();
  void logMenuFromTheKeyboard();
  void escapeClosesTheHelp();
};

void KeysTest::everyControlHasAName() {
  WindowOnFakes rig;
  TForm1& f = *rig.form;
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  rig.Connect();
  rig.port.room = 100;  // a send that waits: its bar and Cancel show
  QTest::keyClicks(f.edCommand, QString("a5").repeated(300));
  QTest::mouseClick(f.btnSend, Qt::LeftButton);
  QVERIFY(f.sendProgress->isVisible());
  QVERIFY(!f.lblSends->text().isEmpty());
  QCOMPARE(Unnamed(&f), QStringList());

  f.PageControl1->setCurrentWidget(f.TabSheet1);
  auto* log = static_cast<window::LogPage*>(f.TabSheet1);
  log->FindField()->setText("no such line");
  QVERIFY(!log->Find(true));  // the bar open, its status saying so
  QCOMPARE(Unnamed(&f), QStringList());
  // The status, told in the field as well, where the focus is; gone once the text is edited.
  QCOMPARE(Spoken(log->FindField(), QAccessible::Description), QString("Not found"));
  QTest::keyClick(log->FindField(), Qt::Key_Backspace);
  QVERIFY(!Spoken(log->FindField(), QAccessible::Description).contains("Not found"));

  f.PageControl1->setCurrentWidget(f.TabSheet3);
  QCOMPARE(Unnamed(&f), QStringList());

  // Each box's list, open, on the page that holds the box.
  for (QComboBox* box : f.findChildren<QComboBox*>()) {
    for (QWidget* page = box; page != nullptr; page = page->parentWidget()) {
      if (f.PageControl1->indexOf(page) >= 0) {
        f.PageControl1->setCurrentWidget(page);
      }
    }
    box->showPopup();
    QVERIFY(box->view()->isVisible());
    QCOMPARE(Unnamed(&f), QStringList());
    box->hidePopup();
  }

  // The names that today's captions or values would not give. The port box's text is its value.
  QCOMPARE(Spoken(f.cbComm), QString("Port"));
  QCOMPARE(Spoken(f.cbComm, QAccessible::Value), QString("COM1"));
  QCOMPARE(Spoken(f.cbComm->lineEdit()), QString("Port"));
  QCOMPARE(Spoken(f.ListBox1), QString("Log"));
  QCOMPARE(Spoken(log->FindField()), QString("Find in the log"));
  QCOMPARE(Spoken(f.edCommand), QString("Bytes to send, in hexadecimal"));
  // What Send sends, on the line beside it and in the entry where the typing is.
  f.edCommand->setText("91 ff");
  QCOMPARE(Spoken(f.lblSends), QString("Sends 2 bytes: 91 FF"));
  QCOMPARE(Spoken(f.edCommand, QAccessible::Description), QString("Sends 2 bytes: 91 FF"));
  f.edCommand->clear();
  QCOMPARE(Spoken(f.edCommand, QAccessible::Description), QString());
}

void KeysTest::inOutRowsAreNamedByWhatTheyAre() {
  WindowOnFakes rig;
  TForm1& f = *rig.form;
  QStringList names;
  for (QWidget* control : f.TabSheet2->findChildren<QWidget*>()) {
    if (control->focusPolicy() != Qt::NoFocus) {
      names << Spoken(control);
    }
  }
  for (int n = 1; n <= 8; ++n) {
    for (const char* what : {"Input %1 on", "Input %1 value", "Input %1 angle", "Output %1 on",
                             "Output %1 power", "Output %1 direction"}) {
      QVERIFY2(names.contains(QString(what).arg(n)), qPrintable(QString(what).arg(n)));
    }
  }
  QVERIFY(names.contains("Stop Button"));
  QVERIFY(names.contains("Send"));
  QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());  // no two alike
  // What the screen shows stays as it was.
  QCOMPARE(f.cbIn3->text(), QString("In3"));
  QCOMPARE(f.cbO3->text(), QString());
  QCOMPARE(f.Button12->text(), QString("R"));

  // The direction the caption shows, in a word.
  QCOMPARE(Spoken(f.Button12, QAccessible::Description), QString("right"));
  rig.Connect();
  QTest::mouseClick(f.Button12, Qt::LeftButton);
  QCOMPARE(f.Button12->text(), QString("L"));
  QCOMPARE(Spoken(f.Button12, QAccessible::Description), QString("left"));
  QTest::mouseClick(f.Button2, Qt::LeftButton);  // disconnect: every direction back to R
  QCOMPARE(Spoken(f.Button12, QAccessible::Description), QString("right"));
}

// One round of Tab over the whole window, the In/Out page shown. On the page Tab keeps the laid
// down order (column by column: power, on/off, the entry and Send, direction) and passes the
// displays by.
void KeysTest::tabRound_data() {
  QTest::addColumn<bool>("connected");
  QTest::addColumn<bool>("sendWaits");
  QTest::addColumn<QStringList>("round");

  const QStringList bar = {"Button2", "cbComm", "btnHelp", "cbReconnect", "qt_tabwidget_tabbar"};
  const QStringList page = Column("RxSlider", 1, 8) + Column("cbO", 1, 8) +
                           QStringList{"edCommand", "btnSend"} + Column("Button", 10, 17);
  QStringList waiting = page;
  waiting.insert(waiting.indexOf("btnSend") + 1, "btnCancelSend");
  QTest::newRow("disconnected: the page is off") << false << false << bar;
  QTest::newRow("connected") << true << false << bar + page;
  QTest::newRow("a send waits: Cancel after Send") << true << true << bar + waiting;
}

void KeysTest::tabRound() {
  QFETCH(bool, connected);
  QFETCH(bool, sendWaits);
  QFETCH(QStringList, round);
  WindowOnFakes rig;
  TForm1& f = *rig.form;
  f.show();
  QVERIFY(QTest::qWaitForWindowActive(&f));
  QCOMPARE(NameOf(QApplication::focusWidget()), QString("qt_tabwidget_tabbar"));  // the first
  if (connected) {
    rig.Connect();
  }
  if (sendWaits) {
    rig.port.room = 100;
    f.edCommand->setText(QString("a5").repeated(300));
    QTest::mouseClick(f.btnSend, Qt::LeftButton);
  }
  QCOMPARE(TabRound(f.Button2), round);
  QStringList back = round;
  std::reverse(back.begin() + 1, back.end());
  QCOMPARE(TabRound(f.Button2, true), back);
}

// A display passed by Tab is still a place to click into, to select its value, and Tab goes on
// from it along the laid-down order.
void KeysTest::displaysTakeAClickAndKeepTheirPlace() {
  WindowOnFakes rig;
  TForm1& f = *rig.form;
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  rig.Connect();
  for (QWidget* display :
       std::initializer_list<QWidget*>{f.cbIn2, f.edIn3, f.edInA8, f.cbStopInd}) {
    QTest::mouseClick(display, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(QApplication::focusWidget(), display);
  }
  f.edIn3->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(f.edIn3, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), f.RxSlider1);
  f.cbStopInd->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(f.cbStopInd, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), f.edCommand);
}

// Alt+Down opens the list with the ports looked up again, the keys pick one, and Escape leaves the
// typed name as it was.
void KeysTest::altDownOpensThePortList() {
  WindowOnFakes rig;
  TForm1& f = *rig.form;
  rig.systemPorts = {"ttyUSB0"};
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  f.cbComm->setFocus(Qt::TabFocusReason);
  f.cbComm->lineEdit()->selectAll();
  QTest::keyClicks(f.cbComm, "ttyS9");

  QTest::keyClick(f.cbComm, Qt::Key_Down, Qt::AltModifier);
  QVERIFY(f.cbComm->view()->isVisible());
  QCOMPARE(f.cbComm->count(), 5);
  QTest::keyClick(f.cbComm->view(), Qt::Key_Escape);
  QVERIFY(!f.cbComm->view()->isVisible());
  QCOMPARE(f.cbComm->currentText(), QString("ttyS9"));
  QCOMPARE(rig.link->PortName(), std::string("ttyS9"));

  f.cbComm->setEditText("COM1");
  QTest::keyClick(f.cbComm, Qt::Key_Down, Qt::AltModifier);
  QVERIFY(f.cbComm->view()->isVisible());
  for (int step = 0; step < 4; ++step) {
    QTest::keyClick(f.cbComm->view(), Qt::Key_Down);
  }
  QTest::keyClick(f.cbComm->view(), Qt::Key_Return);
  QVERIFY(!f.cbComm->view()->isVisible());
  QCOMPARE(f.cbComm->currentText(), QString("ttyUSB0"));
  QCOMPARE(rig.link->PortName(), std::string("ttyUSB0"));
}

// The log's menu opens at the current row, which it acts on, from the menu key and from
// Shift+F10 alike.
void KeysTest::logMenuFromTheKeyboard_data() {
  QTest::addColumn<std::function<void(QWidget*)>>("press");
  QTest::newRow("Shift+F10") << std::function<void(QWidget*)>(
      [](QWidget* list) { QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier); });
  // What the platform makes of the menu key; QTest's key events do not go that far.
  QTest::newRow("menu key") << std::function<void(QWidget*)>([](QWidget* list) {
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), list->mapToGlobal(QPoint()));
    QApplication::sendEvent(list, &event);
  });
}

void KeysTest::logMenuFromTheKeyboard() {
  QFETCH(std::function<void(QWidget*)>, press);
  WindowOnFakes rig;
  TForm1& f = *rig.form;
  f.PageControl1->setCurrentWidget(f.TabSheet1);
  f.show();
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  rig.Connect();
  QVERIFY(f.ListBox1->Count() >= 2);
  f.ListBox1->setFocus(Qt::TabFocusReason);
  f.ListBox1->SetCurrentRow(1);

  press(f.ListBox1);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  QVERIFY(menu != nullptr);
  QCOMPARE(menu->pos(),
           f.ListBox1->viewport()->mapToGlobal(f.ListBox1->VisualRect(1).bottomLeft()));
  QVERIFY(menu->actions().first()->isEnabled());  // Copy: the row is selected
  menu->close();
}

void KeysTest::escapeClosesTheHelp() {
  WindowOnFakes rig;
  rig.form->show();
  QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
  QTest::keyClick(rig.form.get(), Qt::Key_F1);
  auto* help = rig.form->findChild<window::HelpWindow*>();
  QVERIFY(help != nullptr);
  QVERIFY(QTest::qWaitFor([help] { return QApplication::activeWindow() == help; }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QVERIFY(!help->isVisible());
}

QTEST_MAIN(KeysTest)
#include "KeysTest.moc"
