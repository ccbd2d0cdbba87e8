// SPDX-License-Identifier: GPL-3.0-or-later
// The log list as a list box: its store of lines, selection by code, keys and mouse, following
// the newest line, and what assistive technology reads from it.

#include <QAccessible>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "window/LogList.h"

namespace {

using window::LogList;

constexpr int kRowsInView = 10;

// A shown list of `count` short lines whose viewport holds exactly kRowsInView whole rows, so
// paging and scrolling have known figures.
std::unique_ptr<LogList> ShownList(int count) {
  auto list = std::make_unique<LogList>();
  for (int row = 0; row < count; ++row) {
    list->Append("line " + std::to_string(row));
  }
  list->resize(200, 200);
  list->show();
  if (!QTest::qWaitForWindowExposed(list.get())) {
    return nullptr;
  }
  // The scroll bars come and go through queued calls; size the frame once they have settled.
  QCoreApplication::processEvents();
  const int chrome = list->height() - list->viewport()->height();
  list->resize(200, kRowsInView * list->ItemHeight() + chrome);
  QCoreApplication::processEvents();
  return list;
}

QString Repeated(char c, int count) {
  return QString(count, QLatin1Char(c));
}

}  // namespace

class LogListTest : public QObject {
  Q_OBJECT

 private slots:
  void AppendAndLine_data();
  void AppendAndLine();
  void SetCurrentRowIgnoresRowsItDoesNotTake_data();
  void SetCurrentRowIgnoresRowsItDoesNotTake();
  void KeysMoveTheCurrentRowAndKeepItInView_data();
  void KeysMoveTheCurrentRowAndKeepItInView();
  void ClickSelectsTheRowUnderTheMouse_data();
  void ClickSelectsTheRowUnderTheMouse();
  void SelectingEachNewLineKeepsTheEndInView();
  void AccessibleListReportsLinesAndSelection();
};

void LogListTest::AppendAndLine_data() {
  QTest::addColumn<QList<QByteArray>>("lines");
  QTest::addColumn<QStringList>("expected");

  QTest::newRow("dump lines") << QList<QByteArray>{"80 00 12 34 ", "FF 7F 0 "}
                              << QStringList{"80 00 12 34 ", "FF 7F 0 "};
  QTest::newRow("empty lines around one")
      << QList<QByteArray>{"", "a", ""} << QStringList{"", "a", ""};
  QTest::newRow("non-ASCII UTF-8")
      << QList<QByteArray>{"\xC2\xB0"
                           "C",
                           "Gr\xC3\xBC\xC3\x9F"
                           "e \xE2\x82\xAC"}
      << QStringList{QStringLiteral("\u00B0C"), QStringLiteral("Gr\u00FC\u00DFe \u20AC")};

  // Enough text to fill several of the store's blocks, so lines start and end at block edges.
  QList<QByteArray> many;
  QStringList manyText;
  for (int row = 0; row < 5000; ++row) {
    const QString text = QString::number(row).rightJustified(6, QLatin1Char('0')) + ' ' +
                         Repeated(static_cast<char>('a' + row % 26), 53);
    many << text.toLatin1();
    manyText << text;
  }
  QTest::newRow("more text than a block holds") << many << manyText;

  const QString longLine = Repeated('x', 200000);
  QTest::newRow("a line longer than a block between short ones")
      << QList<QByteArray>{"before", longLine.toLatin1(), "after"}
      << QStringList{"before", longLine, "after"};
}

void LogListTest::AppendAndLine() {
  QFETCH(QList<QByteArray>, lines);
  QFETCH(QStringList, expected);

  LogList list;
  for (const QByteArray& line : std::as_const(lines)) {
    list.Append(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
  }

  QCOMPARE(list.Count(), expected.size());
  for (int row = 0; row < list.Count(); ++row) {
    QCOMPARE(list.Line(row), expected[row]);
  }
  QCOMPARE(list.Line(-1), QString());
  QCOMPARE(list.Line(list.Count()), QString());
}

void LogListTest::SetCurrentRowIgnoresRowsItDoesNotTake_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("row");

  QTest::newRow("empty list") << 0 << 0;
  QTest::newRow("negative") << 5 << -1;
  QTest::newRow("one past the end") << 5 << 5;
  QTest::newRow("far past the end") << 5 << 1000;
  QTest::newRow("the row it already has") << 5 << 2;
}

void LogListTest::SetCurrentRowIgnoresRowsItDoesNotTake() {
  QFETCH(int, count);
  QFETCH(int, row);

  LogList list;
  for (int i = 0; i < count; ++i) {
    list.Append("line");
  }
  const int before = count > 2 ? 2 : -1;
  list.SetCurrentRow(before);
  QSignalSpy changes(&list, &LogList::CurrentRowChanged);

  list.SetCurrentRow(row);

  QCOMPARE(list.CurrentRow(), before);
  QCOMPARE(changes.count(), 0);
}

void LogListTest::KeysMoveTheCurrentRowAndKeepItInView_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("scrollTo");  // where the operator scrolled before the key; -1: nowhere
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("expectedRow");
  QTest::addColumn<int>("expectedTop");

  // 100 rows, 10 in view; a page moves 9 rows, so the old bottom row becomes the top one.
  QTest::newRow("Down") << 0 << -1 << int{Qt::Key_Down} << 1 << 0;
  QTest::newRow("Down with nothing selected") << -1 << -1 << int{Qt::Key_Down} << 0 << 0;
  QTest::newRow("Down past the bottom of the view") << 9 << -1 << int{Qt::Key_Down} << 10 << 1;
  QTest::newRow("Down on the last row") << 99 << -1 << int{Qt::Key_Down} << 99 << 90;
  QTest::newRow("Down after scrolling away") << 45 << 80 << int{Qt::Key_Down} << 46 << 46;
  QTest::newRow("Up on the first row") << 0 << -1 << int{Qt::Key_Up} << 0 << 0;
  QTest::newRow("Up above the top of the view") << 50 << 50 << int{Qt::Key_Up} << 49 << 49;
  QTest::newRow("Page Down from the top") << 0 << -1 << int{Qt::Key_PageDown} << 9 << 0;
  QTest::newRow("Page Down from the bottom row") << 9 << -1 << int{Qt::Key_PageDown} << 18 << 9;
  QTest::newRow("Page Down near the end") << 95 << -1 << int{Qt::Key_PageDown} << 99 << 90;
  QTest::newRow("Page Up") << 50 << -1 << int{Qt::Key_PageUp} << 41 << 41;
  QTest::newRow("Page Up near the start") << 5 << -1 << int{Qt::Key_PageUp} << 0 << 0;
  QTest::newRow("Home") << 50 << -1 << int{Qt::Key_Home} << 0 << 0;
  QTest::newRow("End") << 50 << -1 << int{Qt::Key_End} << 99 << 90;
}

void LogListTest::KeysMoveTheCurrentRowAndKeepItInView() {
  QFETCH(int, start);
  QFETCH(int, scrollTo);
  QFETCH(int, key);
  QFETCH(int, expectedRow);
  QFETCH(int, expectedTop);

  const std::unique_ptr<LogList> list = ShownList(100);
  QVERIFY(list);
  list->SetCurrentRow(start);
  if (scrollTo >= 0) {
    list->verticalScrollBar()->setValue(scrollTo);
  }

  QTest::keyClick(list.get(), static_cast<Qt::Key>(key));

  QCOMPARE(list->CurrentRow(), expectedRow);
  QCOMPARE(list->verticalScrollBar()->value(), expectedTop);
}

void LogListTest::ClickSelectsTheRowUnderTheMouse_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("top");
  QTest::addColumn<int>("y");
  QTest::addColumn<int>("expectedRow");

  QTest::newRow("first row") << 100 << 0 << 1 << 0;
  QTest::newRow("fourth row") << 100 << 0 << 3 * 13 + 6 << 3;
  QTest::newRow("last pixel of a row") << 100 << 0 << 5 * 13 - 1 << 4;
  QTest::newRow("scrolled down") << 100 << 50 << 3 * 13 + 6 << 53;
  QTest::newRow("below the last row keeps the selection") << 5 << 0 << 8 * 13 << 1;
}

void LogListTest::ClickSelectsTheRowUnderTheMouse() {
  QFETCH(int, count);
  QFETCH(int, top);
  QFETCH(int, y);
  QFETCH(int, expectedRow);

  const std::unique_ptr<LogList> list = ShownList(count);
  QVERIFY(list);
  list->SetCurrentRow(1);
  list->verticalScrollBar()->setValue(top);

  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, y));

  QCOMPARE(list->CurrentRow(), expectedRow);
}

void LogListTest::SelectingEachNewLineKeepsTheEndInView() {
  const std::unique_ptr<LogList> list = ShownList(0);
  QVERIFY(list);
  QScrollBar* bar = list->verticalScrollBar();

  // As the window logs: each new line selected, events processed now and then.
  for (int row = 0; row < 200; ++row) {
    list->Append("line " + std::to_string(row));
    list->SetCurrentRow(list->Count() - 1);
    if (row % 50 == 49) {
      QCoreApplication::processEvents();
    }
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(!list->VisualRect(row).isEmpty());
  }
  QCOMPARE(bar->maximum(), 200 - kRowsInView);

  // The Log page may be sized anew when it is shown; the newest line stays in sight.
  list->resize(list->width(), list->height() / 2);
  QCoreApplication::processEvents();
  QVERIFY(!list->VisualRect(199).isEmpty());
  QCOMPARE(bar->value(), bar->maximum());

  // Lines that come while the page is hidden: shown again, the view ends at the newest.
  list->hide();
  for (int row = 200; row < 500; ++row) {
    list->Append("line " + std::to_string(row));
    list->SetCurrentRow(list->Count() - 1);
  }
  list->resize(list->width(), list->height() * 2);
  list->show();
  QCoreApplication::processEvents();
  QCOMPARE(list->CurrentRow(), 499);
  QVERIFY(!list->VisualRect(499).isEmpty());
  QCOMPARE(bar->value(), bar->maximum());
  QCOMPARE(bar->maximum(), 500 - list->viewport()->height() / list->ItemHeight());
}

void LogListTest::AccessibleListReportsLinesAndSelection() {
  const std::unique_ptr<LogList> list = ShownList(0);
  QVERIFY(list);
  for (const char* line : {"alpha", "beta", "gamma"}) {
    list->Append(line);
  }

  QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list.get());
  QVERIFY(view);
  QCOMPARE(view->role(), QAccessible::List);
  QCOMPARE(view->childCount(), 3);
  QAccessibleInterface* beta = view->child(1);
  QVERIFY(beta);
  QCOMPARE(beta->role(), QAccessible::ListItem);
  QCOMPARE(beta->text(QAccessible::Name), QStringLiteral("beta"));
  QCOMPARE(beta->parent(), view);
  QCOMPARE(view->indexOfChild(beta), 1);
  QCOMPARE(view->child(1), beta);
  QCOMPARE(view->child(3), nullptr);

  list->SetCurrentRow(2);

  QVERIFY(view->child(2)->state().selected);
  QVERIFY(!beta->state().selected);

  list->Append("delta");
  QCOMPARE(view->childCount(), 4);
  QCOMPARE(view->child(3)->text(QAccessible::Name), QStringLiteral("delta"));
}

QTEST_MAIN(LogListTest)
#include "LogListTest.moc"
