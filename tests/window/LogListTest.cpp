// SPDX-License-Identifier: GPL-3.0-or-later
// The log list as a list box: its store of lines, selection by code, keys and mouse, following
// the newest line, and what assistive technology reads from it.

#include <sys/stat.h>
#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device/SensorFrame.h"
#include "tests/support/MessageBoxes.h"
#include "tests/support/PaintSpy.h"
#include "tests/support/WindowOnFakes.h"
#include "window/LogList.h"
#include "window/LogPage.h"
#include "window/Main.h"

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

// Runs a test body under another time zone and restores the one before.
class TimeZone {
 public:
  explicit TimeZone(const char* zone)
      : before_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~TimeZone() {
    if (had_) {
      qputenv("TZ", before_);
    } else {
      qunsetenv("TZ");
    }
    tzset();
  }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  QByteArray before_;
  bool had_;
};

QMenu* Menu(window::LogPage& page) {
  QMenu* menu = page.ContextMenu(&page);
  menu->setParent(&page);
  return menu;
}

QAction* MenuItem(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (action->text() == text) {
      return action;
    }
  }
  return nullptr;
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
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
  void TimeTextIsTheLocalTimeOfDay_data();
  void TimeTextIsTheLocalTimeOfDay();
  void AppendStampsTheWallClock();
  void ReadingBackKeepsViewAndSelection_data();
  void ReadingBackKeepsViewAndSelection();
  void ReadingBackWhileHiddenKeepsTheView();
  void RangeSelectionAndCopy_data();
  void RangeSelectionAndCopy();
  void FindMatchesWhatContainsDoes_data();
  void FindMatchesWhatContainsDoes();
  void FindSkipsMatchesAcrossTwoLines();
  void ClearForgetsEverything();
  void TimeColumnIsAsWideAsItsTextInTheListsFont();
  void NewLinePaintsOnlyWhatChanged();
  void StreamingLinesCatchUpTenTimesASecond();
  void OperatorOnTheBarBetweenCatchUpsActsFromTheEnd_data();
  void OperatorOnTheBarBetweenCatchUpsActsFromTheEnd();
  void StreamingLinesStartsNoThreads();
  void StreamingLinesRepaintTheBarAroundItsSlider();
  void StreamingLinesShowOneRowSelected_data();
  void StreamingLinesShowOneRowSelected();
  void FindBarFindsAndWraps();
  void ContextMenuHidesTimesAndClears();
  void SentLinesKeepTheirMark();
  void ContextMenuShowsSentBytesWhenTicked();
  void ContextMenuShowsTheKeys();
  void SaveWritesEveryLine();
  void SaveFailureSaysWhyAndKeepsTheFile_data();
  void SaveFailureSaysWhyAndKeepsTheFile();
  void WindowShowsTheBoxsBytesAndItsMessageBoxTellsSaveFailures();
};

void LogListTest::AppendAndLine_data() {
  QTest::addColumn<QList<QByteArray>>("lines");
  QTest::addColumn<QStringList>("expected");

  QTest::newRow("dump lines") << QList<QByteArray>{"80 00 12 34 ", "FF 7F 0 "}
                              << QStringList{"80 00 12 34 ", "FF 7F 0 "};
  QTest::newRow("empty lines around one")
      << QList<QByteArray>{"", "a", ""} << QStringList{"", "a", ""};
  // The box's bytes as they came: every byte one character, whatever UTF-8 would make of it.
  QByteArray high;
  QString highText;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    high += static_cast<char>(byte);
    highText += QChar(byte);
  }
  QTest::newRow("bytes from 0x80 up, one character each")
      << QList<QByteArray>{high,
                           "\xC2\xB0"
                           "C",
                           QByteArray("a\0b", 3)}
      << QStringList{highText, QStringLiteral("\u00C2\u00B0C"),
                     QStringLiteral("a") + QChar(0) + 'b'};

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
  list->verticalScrollBar()->setValue(0);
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
    QVERIFY(!list->VisualRect(row).isEmpty());
  }
  QCOMPARE(bar->maximum(), 200 - kRowsInView);
  // The bar itself moves at the view's catch-up, which shows the lines.
  QTRY_COMPARE(bar->value(), bar->maximum());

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

void LogListTest::TimeTextIsTheLocalTimeOfDay_data() {
  QTest::addColumn<QByteArray>("zone");
  QTest::addColumn<QDateTime>("utc");

  const auto at = [](int y, int mo, int d, int h, int mi, int s, int ms) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
  };
  QTest::newRow("UTC, midnight") << QByteArray("UTC0") << at(2026, 12, 22, 0, 0, 0, 0);
  QTest::newRow("UTC, last millisecond of the day")
      << QByteArray("UTC0") << at(2026, 12, 22, 23, 59, 59, 999);
  QTest::newRow("Berlin, winter") << QByteArray("Europe/Berlin") << at(2026, 1, 5, 8, 30, 1, 7);
  QTest::newRow("Berlin, just before summer time")
      << QByteArray("Europe/Berlin") << at(2026, 3, 29, 0, 59, 59, 999);
  QTest::newRow("Berlin, just after summer time")
      << QByteArray("Europe/Berlin") << at(2026, 3, 29, 1, 0, 0, 0);
  QTest::newRow("Kathmandu, a quarter hour off")
      << QByteArray("Asia/Kathmandu") << at(2026, 6, 1, 18, 20, 0, 123);
  QTest::newRow("St John's, behind UTC across midnight")
      << QByteArray("America/St_Johns") << at(2026, 6, 1, 1, 0, 0, 500);
  QTest::newRow("before 1970") << QByteArray("UTC0") << at(1969, 12, 31, 23, 59, 58, 250);
}

void LogListTest::TimeTextIsTheLocalTimeOfDay() {
  QFETCH(QByteArray, zone);
  QFETCH(QDateTime, utc);

  const TimeZone inZone(zone.constData());
  LogList list;
  const qint64 ms = utc.toMSecsSinceEpoch();
  QCOMPARE(list.TimeText(ms), QDateTime::fromMSecsSinceEpoch(ms).toString("HH:mm:ss.zzz"));
  // The offset is looked up once a quarter hour: the next and the previous moment still agree.
  for (const qint64 step : {qint64{-1}, qint64{1}, qint64{15 * 60 * 1000}}) {
    QCOMPARE(list.TimeText(ms + step),
             QDateTime::fromMSecsSinceEpoch(ms + step).toString("HH:mm:ss.zzz"));
  }
}

void LogListTest::AppendStampsTheWallClock() {
  LogList list;
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  list.Append("now");
  const qint64 after = QDateTime::currentMSecsSinceEpoch();
  list.Append("given", 86'400'000);

  QVERIFY(list.Arrived(0) >= before && list.Arrived(0) <= after);
  QCOMPARE(list.Arrived(1), qint64{86'400'000});
  QCOMPARE(list.Arrived(2), qint64{0});
  QCOMPARE(list.Line(0), QString("now"));  // the text stays as it came
}

void LogListTest::ReadingBackKeepsViewAndSelection_data() {
  QTest::addColumn<QString>("away");  // how the operator leaves the end
  QTest::addColumn<QString>("back");  // how the view returns to it

  const QStringList aways = {"scroll up", "click an earlier line", "Up key"};
  const QStringList backs = {"bar", "End", "Ctrl+End", "scroll to the bottom"};
  for (const QString& away : aways) {
    for (const QString& back : backs) {
      QTest::newRow(qPrintable(away + ", back by " + back)) << away << back;
    }
  }
}

void LogListTest::ReadingBackKeepsViewAndSelection() {
  QFETCH(QString, away);
  QFETCH(QString, back);

  const std::unique_ptr<LogList> list = ShownList(100);
  QVERIFY(list);
  QScrollBar* bar = list->verticalScrollBar();
  QVERIFY(list->Following());
  QCOMPARE(bar->value(), 90);

  if (away == "scroll up") {
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  } else if (away == "click an earlier line") {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, 3 * 13 + 6));
  } else {
    QTest::keyClick(list.get(), Qt::Key_Up);
  }
  QVERIFY(!list->Following());
  const int top = bar->value();
  const int current = list->CurrentRow();
  QVERIFY(!list->NewLinesBar()->isVisible());

  for (int row = 100; row < 130; ++row) {
    list->Append("line " + std::to_string(row));
    QCoreApplication::processEvents();
  }

  QCOMPARE(list->Count(), 130);
  QCOMPARE(bar->value(), top);
  QCOMPARE(list->CurrentRow(), current);
  QCOMPARE(list->NewLines(), 30);
  QVERIFY(list->NewLinesBar()->isVisible());
  QVERIFY(list->NewLinesBar()->text().startsWith("30 new lines"));
  // The bar takes its room below the rows; it covers none of them.
  QVERIFY(list->NewLinesBar()->geometry().top() > list->viewport()->geometry().bottom());

  if (back == "bar") {
    QTest::mouseClick(list->NewLinesBar(), Qt::LeftButton);
  } else if (back == "End") {
    QTest::keyClick(list.get(), Qt::Key_End);
  } else if (back == "Ctrl+End") {
    QTest::keyClick(list.get(), Qt::Key_End, Qt::ControlModifier);
  } else {
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
  }
  QCoreApplication::processEvents();

  QVERIFY(list->Following());
  QCOMPARE(list->CurrentRow(), 129);
  QCOMPARE(list->NewLines(), 0);
  QVERIFY(!list->NewLinesBar()->isVisible());
  QCOMPARE(bar->value(), bar->maximum());
  QVERIFY(!list->VisualRect(129).isEmpty());

  list->Append("line 130");
  QCOMPARE(list->CurrentRow(), 130);
  QVERIFY(!list->VisualRect(130).isEmpty());
}

void LogListTest::ReadingBackWhileHiddenKeepsTheView() {
  const std::unique_ptr<LogList> list = ShownList(100);
  QVERIFY(list);
  list->verticalScrollBar()->setValue(20);
  list->hide();
  for (int row = 100; row < 300; ++row) {
    list->Append("line " + std::to_string(row));
  }
  list->show();
  QCoreApplication::processEvents();

  QCOMPARE(list->verticalScrollBar()->value(), 20);
  QCOMPARE(list->CurrentRow(), 99);
  QCOMPARE(list->NewLines(), 200);
  QVERIFY(list->NewLinesBar()->isVisible());
}

void LogListTest::RangeSelectionAndCopy_data() {
  QTest::addColumn<QString>("gesture");
  QTest::addColumn<int>("first");
  QTest::addColumn<int>("last");
  QTest::addColumn<int>("current");

  // Line 5 is selected first; the rows are 13 pixels high.
  QTest::newRow("Shift+click below") << "shift-click 8" << 5 << 8 << 8;
  QTest::newRow("Shift+click above") << "shift-click 2" << 2 << 5 << 2;
  QTest::newRow("Shift+Down twice") << "shift-down 2" << 5 << 7 << 7;
  QTest::newRow("Shift+Up three times") << "shift-up 3" << 2 << 5 << 2;
  QTest::newRow("drag") << "drag 9" << 5 << 9 << 9;
  QTest::newRow("Ctrl+A") << "ctrl-a" << 0 << 11 << 5;
  QTest::newRow("a plain click ends the range") << "shift-click 8, click 3" << 3 << 3 << 3;
}

void LogListTest::RangeSelectionAndCopy() {
  QFETCH(QString, gesture);
  QFETCH(int, first);
  QFETCH(int, last);
  QFETCH(int, current);

  const std::unique_ptr<LogList> list = ShownList(0);
  QVERIFY(list);
  for (int row = 0; row < 12; ++row) {
    list->Append("line " + std::to_string(row) + " \xE9", 1000 * row);
  }
  list->verticalScrollBar()->setValue(0);
  list->SetCurrentRow(5);
  const auto at = [](int row) { return QPoint(20, row * 13 + 6); };
  for (const QString& step : gesture.split(", ")) {
    const QStringList words = step.split(' ');
    const int n = words.size() > 1 ? words[1].toInt() : 0;
    if (words[0] == "shift-click") {
      QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, at(n));
    } else if (words[0] == "click") {
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at(n));
    } else if (words[0] == "shift-down" || words[0] == "shift-up") {
      for (int i = 0; i < n; ++i) {
        QTest::keyClick(list.get(), words[0] == "shift-down" ? Qt::Key_Down : Qt::Key_Up,
                        Qt::ShiftModifier);
      }
    } else if (words[0] == "drag") {
      QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at(5));
      QMouseEvent move(QEvent::MouseMove, at(n), list->viewport()->mapToGlobal(at(n)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(list->viewport(), &move);
      QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at(n));
    } else {
      QTest::keyClick(list.get(), Qt::Key_A, Qt::ControlModifier);
    }
  }

  QCOMPARE(list->SelectionFirst(), first);
  QCOMPARE(list->SelectionLast(), last);
  QCOMPARE(list->CurrentRow(), current);
  QVERIFY(!list->IsSelected(first - 1));
  QVERIFY(!list->IsSelected(last + 1));

  QString expected;
  for (int row = first; row <= last; ++row) {
    expected += list->TimeText(1000 * row) + '\t' + "line " + QString::number(row) + " \u00E9\n";
  }
  QCOMPARE(list->SelectedText(), expected);
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(list.get(), Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QGuiApplication::clipboard()->text(), expected);
}

void LogListTest::FindMatchesWhatContainsDoes_data() {
  QTest::addColumn<QString>("needle");

  QTest::newRow("one character") << "7";
  QTest::newRow("ASCII, other case") << "LOST contact";
  QTest::newRow("Latin-1, other case") << "\u00C9T\u00C9";
  QTest::newRow("bytes of a dump line") << "3 FE";
  QTest::newRow("across the numbers of a frame's dump line") << "2e c5 0 0";
  QTest::newRow("the end of a frame's dump line") << "0 C ";
  QTest::newRow("a whole frame's dump line") << "10 0 2E C5 0 0 0 0 0 0 0 0 0 0 0 0 4 0 B ";
  QTest::newRow("in one line only") << "line 4321 ";
  QTest::newRow("nowhere") << "absent";
  QTest::newRow("beyond Latin-1") << "\u20AC";
  QTest::newRow("longer than any line") << Repeated('x', 300);
}

// Every row's answer, from several starting rows and both ways, against a plain scan with
// QString::contains over the lines as they were appended; each line also reads back as it came.
void LogListTest::FindMatchesWhatContainsDoes() {
  QFETCH(QString, needle);

  LogList list;
  QStringList lines;
  for (int row = 0; row < 6000; ++row) {  // several blocks
    // Every third line is a frame's dump line, which the list keeps as the frame's bytes.
    const auto byte = [](int value) { return static_cast<std::uint8_t>(value); };
    device::FrameBuffer frame;
    for (const std::uint8_t b :
         {byte(row % 2 * 0x10), byte(0), byte(0x2E), byte(0xC5), byte(0), byte(0), byte(0), byte(0),
          byte(0), byte(0), byte(0), byte(0), byte(0), byte(0), byte(0), byte(0), byte(row % 5),
          byte(0), byte(row % 13)}) {
      frame.Push(b);
    }
    std::string line = row % 97 == 0   ? "Lost contact with the Lego Control Box!"
                       : row % 89 == 0 ? "\xE9t\xE9 " + std::to_string(row)
                       : row % 3 == 0  ? device::DumpLine(frame)
                                       : "line " + std::to_string(row) + " 0 3 FE " +
                                            std::string(static_cast<std::size_t>(row % 40), 'y');
    list.Append(line);
    lines << QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
    QCOMPARE(list.Line(row), lines.back());
  }
  const auto scan = [&](int from, bool forward) {
    const int n = static_cast<int>(lines.size());
    for (int step = 1; step <= n; ++step) {
      const int row =
          ((from < 0 ? (forward ? n - 1 : 0) : from) + (forward ? step : -step) + n) % n;
      if (lines[row].contains(needle, Qt::CaseInsensitive)) {
        return row;
      }
    }
    return -1;
  };
  for (const int from : {-1, 0, 96, 97, 4321, 5999}) {
    for (const bool forward : {true, false}) {
      QCOMPARE(list.Find(needle, from, forward), scan(from, forward));
    }
  }
}

void LogListTest::FindSkipsMatchesAcrossTwoLines() {
  LogList list;
  for (const char* line : {"xxa", "bxx", "", "ab"}) {
    list.Append(line);
  }
  QCOMPARE(list.Find("ab", -1, true), 3);
  QCOMPARE(list.Find("ab", 3, true), 3);  // wraps round to itself
  QCOMPARE(list.Find("ab", -1, false), 3);
  QCOMPARE(list.Find("", -1, true), -1);
}

void LogListTest::ClearForgetsEverything() {
  const std::unique_ptr<LogList> list = ShownList(100);
  QVERIFY(list);
  QVERIFY(list->verticalScrollBar()->isVisible());
  list->verticalScrollBar()->setValue(10);
  list->Append("more");
  QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list.get());
  QAccessibleInterface* item = view->child(50);
  QVERIFY(item && item->isValid());

  list->Clear();

  QCOMPARE(list->Count(), 0);
  QCOMPARE(list->CurrentRow(), -1);
  QCOMPARE(list->SelectionFirst(), -1);
  QVERIFY(list->Following());
  QVERIFY(!list->NewLinesBar()->isVisibleTo(list.get()));
  QCOMPARE(list->verticalScrollBar()->maximum(), 0);
  QVERIFY(!item->isValid());
  QCOMPARE(view->childCount(), 0);
  // The bar goes with the lines it scrolled, and comes back with enough of them.
  QTRY_VERIFY(!list->verticalScrollBar()->isVisible());

  list->Append("after");
  QCOMPARE(list->CurrentRow(), 0);
  QCOMPARE(view->child(0)->text(QAccessible::Name), QString("after"));
  for (int row = 0; row < kRowsInView; ++row) {
    list->Append("again");
  }
  QTRY_VERIFY(list->verticalScrollBar()->isVisible());
}

void LogListTest::NewLinePaintsOnlyWhatChanged() {
  const std::unique_ptr<LogList> list = ShownList(100);
  QVERIFY(list);
  const int rowHeight = list->ItemHeight();
  const int width = list->viewport()->width();
  support::PaintSpy spy(list->viewport());
  // Past the pace of the shown list's own catch-up, so that the next line shows at once.
  QTest::qWait(150);

  list->Append("one more");
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
  }
  // The rows already drawn move up by one; only the new last row and the row that lost the
  // selection are painted.
  QCOMPARE(spy.paints, 1);
  QVERIFY2(spy.region.boundingRect().height() <= 2 * rowHeight,
           qPrintable(QString("painted %1 pixels high").arg(spy.region.boundingRect().height())));
  QCOMPARE(spy.region.boundingRect().width(), width);

  // A burst of lines in one pass, right after: one paint, once the pace allows.
  spy.paints = 0;
  for (int i = 0; i < 50; ++i) {
    list->Append("burst " + std::to_string(i));
  }
  QTRY_COMPARE(spy.paints, 1);
  QTest::qWait(150);
  QCOMPARE(spy.paints, 1);
  QVERIFY(!list->VisualRect(list->Count() - 1).isEmpty());
}

void LogListTest::StreamingLinesCatchUpTenTimesASecond() {
  const std::unique_ptr<LogList> list = ShownList(100);
  QVERIFY(list);
  support::PaintSpy spy(list->viewport());
  QElapsedTimer clock;
  clock.start();
  // A line every 20 ms for a second, as a box whose every frame is new gives them.
  for (int i = 0; i < 50; ++i) {
    list->Append("frame " + std::to_string(i));
    QTest::qWait(20);
  }
  const qint64 streamed = clock.elapsed();
  // At most one catch-up per tenth of a second, and at least one: the view moved with the lines.
  QVERIFY2(spy.paints >= 1 && spy.paints <= streamed / 100 + 1,
           qPrintable(QString("%1 paints in %2 ms").arg(spy.paints).arg(streamed)));

  // The last line is painted within the pace once the stream stops.
  const int paints = spy.paints;
  QTRY_VERIFY_WITH_TIMEOUT(spy.paints > paints, 200);
  QCOMPARE(list->CurrentRow(), list->Count() - 1);

  // The operator's own scrolling is not held back: a wheel notch up paints in the same pass.
  spy.paints = 0;
  QWheelEvent notch(QPointF(10, 10), list->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                    QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(list->viewport(), &notch);
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
  }
  QCOMPARE(spy.paints, 1);
  QVERIFY(!list->Following());
}

void LogListTest::OperatorOnTheBarBetweenCatchUpsActsFromTheEnd_data() {
  QTest::addColumn<int>("delta");  // of a wheel notch on the bar
  QTest::addColumn<bool>("following");
  QTest::addColumn<int>("fromEnd");  // rows the view's top ends above the last top row

  QTest::newRow("down stays at the end") << -120 << true << 0;
  QTest::newRow("up reads back from the end") << 120 << false << 3;
}

// Between two catch-ups of a stream the bar has not moved with the lines; the operator's hand on
// it acts from the end that the view follows.
void LogListTest::OperatorOnTheBarBetweenCatchUpsActsFromTheEnd() {
  QFETCH(int, delta);
  QFETCH(bool, following);
  QFETCH(int, fromEnd);

  const std::unique_ptr<LogList> list = ShownList(100);
  QVERIFY(list);
  QScrollBar* bar = list->verticalScrollBar();
  QTRY_COMPARE(bar->value(), bar->maximum());
  for (int i = 0; i < 5; ++i) {
    list->Append("frame " + std::to_string(i));
  }
  QVERIFY(bar->value() < bar->maximum());  // else this tests nothing

  QWheelEvent notch(QPointF(2, 2), bar->mapToGlobal(QPointF(2, 2)), QPoint(), QPoint(0, delta),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(bar, &notch);

  QCOMPARE(list->Following(), following);
  QCOMPARE(bar->value(), bar->maximum() - fromEnd);
  QCOMPARE(list->VisualRect(104).isEmpty(), !following);
}

// The threads of this process, as the system counts them.
int Threads() {
  return static_cast<int>(
      QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// From the first line on, as after connecting, on the window's Log page: the slider shrinks with
// each new line, and no paint of the list, of its scroll bar or of what lies beneath them has
// Qt's thread pool paint a part of it.
void LogListTest::StreamingLinesStartsNoThreads() {
  if (!QFileInfo::exists("/proc/self/task")) {
    QSKIP("needs /proc");
  }
  support::WindowOnFakes rig;
  rig.form->PageControl1->setCurrentWidget(rig.form->TabSheet1);
  rig.form->show();
  QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
  // Ends the threads that the window's first paint, or earlier tests, left for the pool to use
  // again: any thread from now on is one that the lines started.
  QThreadPool::globalInstance()->waitForDone();
  const int before = Threads();

  LogList& list = *rig.form->ListBox1;
  QScrollBar* bar = list.verticalScrollBar();
  support::PaintSpy beneath(rig.form->PageControl1);
  int most = before;
  for (int row = 0; row < 600; ++row) {
    list.Append("0 0 " + std::to_string(row) + " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ");
    QCoreApplication::processEvents();
    if (row % 50 == 0) {  // all of the list's own pixels, the bar's slider where it has got to
      QTRY_COMPARE(bar->value(), bar->maximum());
      list.viewport()->repaint();
      bar->repaint();
    }
    most = std::max(most, Threads());
  }

  QCOMPARE(most, before);
  QCOMPARE(beneath.paints, 0);
  QTRY_COMPARE(bar->value(), bar->maximum());

  // Painted in strips, it looks as a plain scroll bar does.
  QScrollBar plain(Qt::Vertical);
  plain.resize(bar->size());
  plain.setRange(bar->minimum(), bar->maximum());
  plain.setPageStep(bar->pageStep());
  plain.setValue(bar->value());
  const auto look = [](QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  QCOMPARE(look(*bar), look(plain));
}

// While lines stream in, the slider shrinks by a pixel every few lines and the bar repaints
// only around it; what the screen shows of the bar is what a whole paint of it shows.
void LogListTest::StreamingLinesRepaintTheBarAroundItsSlider() {
  const std::unique_ptr<LogList> list = ShownList(100);
  QVERIFY(list);
  list->resize(200, 600);  // a bar tall enough for the slider to shrink line by line
  QTest::qWait(150);
  QScrollBar* bar = list->verticalScrollBar();
  support::PaintSpy spy(bar);
  for (int i = 0; i < 50; ++i) {
    list->Append("frame " + std::to_string(i));
    QTest::qWait(20);
  }
  QTest::qWait(150);  // the bar's last look, once the pace allows
  QVERIFY(spy.paints > 0);
  QVERIFY2(spy.region.boundingRect().height() < bar->height() / 2,
           qPrintable(QString("painted %1 of %2 pixels high")
                          .arg(spy.region.boundingRect().height())
                          .arg(bar->height())));

  const QRect onScreen(bar->mapTo(list.get(), QPoint(0, 0)), bar->size());
  const QImage shown = list->screen()
                           ->grabWindow(list->winId(), onScreen.x(), onScreen.y(), onScreen.width(),
                                        onScreen.height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
  QCOMPARE(shown, bar->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

void LogListTest::StreamingLinesShowOneRowSelected_data() {
  QTest::addColumn<int>("spare");
  QTest::newRow("whole rows") << 0;
  QTest::newRow("a part of a row under them") << 5;
}

// While it follows, the list shows the newest line selected and no other, also between its
// catch-ups, where a view that is not a whole number of rows high once showed the new line in
// the part of a row under the last whole one while the line before still looked selected.
void LogListTest::StreamingLinesShowOneRowSelected() {
  QFETCH(int, spare);
  const std::unique_ptr<LogList> list = ShownList(100);
  QVERIFY(list);
  list->resize(list->width(), list->height() + spare);
  QTest::qWait(150);
  QWidget* view = list->viewport();
  const QRect onScreen(view->mapTo(list.get(), QPoint(0, 0)), view->size());
  const QRgb highlight = list->palette().color(QPalette::Highlight).rgb();
  for (int i = 0; i < 30; ++i) {
    list->Append("frame " + std::to_string(i));
    QTest::qWait(20);
    const QImage shown =
        list->screen()
            ->grabWindow(list->winId(), onScreen.x(), onScreen.y(), 1, onScreen.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    int selected = 0;
    for (int y = 0; y < shown.height(); ++y) {
      selected += shown.pixel(0, y) == highlight ? 1 : 0;
    }
    QVERIFY2(selected <= list->ItemHeight(),
             qPrintable(QString("line %1: %2 pixels high look selected").arg(i).arg(selected)));
  }
}

// The horizontal range counts the time column, which is as wide as a time in the list's font,
// also once the font has changed.
void LogListTest::TimeColumnIsAsWideAsItsTextInTheListsFont() {
  const std::unique_ptr<LogList> list = ShownList(0);
  QVERIFY(list);
  list->Append(std::string(300, 'x'));
  QScrollBar* bar = list->horizontalScrollBar();
  const auto column = [&] {
    list->viewport()->repaint();  // the long line is measured as it is painted
    list->SetTimeShown(false);
    const int hidden = bar->maximum();
    list->SetTimeShown(true);
    return bar->maximum() - hidden;
  };
  const auto timeText = [](const QFont& font) {
    return QFontMetrics(font).horizontalAdvance(QStringLiteral("00:00:00.000"));
  };
  const int before = column();
  const QFont small = list->font();
  QFont large = small;
  large.setPointSize(small.pointSize() * 2);
  list->setFont(large);
  QCOMPARE(column() - before, timeText(large) - timeText(small));
}

void LogListTest::FindBarFindsAndWraps() {
  window::LogPage page([](const QString&, const QString&) {});
  for (const char* line : {"alpha", "Needle one", "beta", "needle two", "gamma"}) {
    page.List()->Append(line);
  }
  page.resize(400, 300);
  page.show();
  QVERIFY(QTest::qWaitForWindowExposed(&page));
  page.List()->setFocus();
  QVERIFY(!page.FindBar()->isVisible());

  QTest::keyClick(page.List(), Qt::Key_F, Qt::ControlModifier);
  QVERIFY(page.FindBar()->isVisible());
  QVERIFY(page.FindField()->hasFocus());

  QTest::keyClicks(page.FindField(), "NEEDLE");
  QTest::keyClick(page.FindField(), Qt::Key_Return);
  QCOMPARE(page.List()->CurrentRow(), 1);  // from the newest line, wrapped round
  QTest::keyClick(page.FindField(), Qt::Key_Return);
  QCOMPARE(page.List()->CurrentRow(), 3);
  QVERIFY(!page.List()->Following());
  QTest::keyClick(page.FindField(), Qt::Key_Return, Qt::ShiftModifier);
  QCOMPARE(page.List()->CurrentRow(), 1);
  QTest::keyClick(page.FindField(), Qt::Key_Return, Qt::ShiftModifier);
  QCOMPARE(page.List()->CurrentRow(), 3);
  QCOMPARE(page.FindStatus(), QString());
  QVERIFY(!page.List()->VisualRect(3).isEmpty());

  page.FindField()->setText("absent");
  QTest::keyClick(page.FindField(), Qt::Key_Return);
  QCOMPARE(page.List()->CurrentRow(), 3);
  QCOMPARE(page.FindStatus(), QString("Not found"));

  QTest::keyClick(page.FindField(), Qt::Key_Escape);
  QVERIFY(!page.FindBar()->isVisible());
  QVERIFY(page.List()->hasFocus());
}

void LogListTest::ContextMenuHidesTimesAndClears() {
  window::LogPage page([](const QString&, const QString&) {});
  page.List()->Append("one");
  page.List()->Append("two");

  QMenu* menu = Menu(page);
  for (const char* text : {"Copy", "Select all", "Find...", "Show times", "Clear", "Save as..."}) {
    QVERIFY2(MenuItem(menu, text), text);
  }
  QVERIFY(MenuItem(menu, "Show times")->isChecked());
  MenuItem(menu, "Show times")->trigger();
  QVERIFY(!page.List()->TimeShown());
  QCOMPARE(page.List()->Line(0), QString("one"));
  QVERIFY(!Menu(page)->actions().isEmpty() && !MenuItem(Menu(page), "Show times")->isChecked());

  MenuItem(menu, "Select all")->trigger();
  QCOMPARE(page.List()->SelectionLast(), 1);

  MenuItem(Menu(page), "Clear")->trigger();
  QCOMPARE(page.List()->Count(), 0);
  QVERIFY(!MenuItem(Menu(page), "Clear")->isEnabled());
  QVERIFY(!MenuItem(Menu(page), "Copy")->isEnabled());
}

// A line of sent bytes carries its mark wherever it goes, and a line of the box's that holds the
// same text does not.
void LogListTest::SentLinesKeepTheirMark() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  window::LogPage page([](const QString&, const QString&) {});
  window::LogList& list = *page.List();
  list.SetTimeShown(false);
  list.Append("91 FF");
  list.AppendSent("91 FF", 1);
  // Text that reads as a frame's dump line stays the bytes sent.
  list.AppendSent("0 0 2E C5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 C ", 2);
  const QString arrow = QStringLiteral("\u2192 ");
  QCOMPARE(list.Line(0), QString("91 FF"));
  QCOMPARE(list.Line(1), arrow + "91 FF");
  QCOMPARE(list.Line(2), arrow + "0 0 2E C5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 C ");
  QCOMPARE(list.Find("91 ff", 0, true), 1);

  list.SelectAll();
  const QStringList copied = list.SelectedText().split('\n');
  QVERIFY(copied.value(1).endsWith("\t" + arrow + "91 FF"));
  QVERIFY(copied.value(0).endsWith("\t91 FF"));
  const QString path = folder.filePath("log.txt");
  QVERIFY(page.SaveTo(path));
  QCOMPARE(QString::fromUtf8(FileBytes(path)), list.SelectedText());
}

void LogListTest::ContextMenuShowsSentBytesWhenTicked() {
  window::LogPage page([](const QString&, const QString&) {});
  QSignalSpy changed(&page, &window::LogPage::SentBytesShownChanged);
  QAction* item = MenuItem(Menu(page), "Show sent bytes");
  QVERIFY(item && item->isCheckable() && !item->isChecked());
  item->trigger();
  QVERIFY(page.SentBytesShown());
  QVERIFY(MenuItem(Menu(page), "Show sent bytes")->isChecked());
  MenuItem(Menu(page), "Show sent bytes")->trigger();
  QVERIFY(!page.SentBytesShown());
  QCOMPARE(changed.count(), 2);
  page.SetSentBytesShown(false);  // no change, no signal
  QCOMPARE(changed.count(), 2);
}

// Each entry that has a key shows it beside the entry, also where the platform leaves keys out
// of context menus, and does what the key does.
void LogListTest::ContextMenuShowsTheKeys() {
  window::LogPage page([](const QString&, const QString&) {});
  for (int row = 0; row < 100; ++row) {
    page.List()->Append("line " + std::to_string(row));
  }
  QMenu* menu = Menu(page);
  const std::vector<std::pair<const char*, QKeySequence>> keys = {
      {"Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
      {"Select all", QKeySequence(Qt::CTRL | Qt::Key_A)},
      {"Go to the end", QKeySequence(Qt::Key_End)},
      {"Find...", QKeySequence(Qt::CTRL | Qt::Key_F)},
      {"Save as...", QKeySequence(Qt::CTRL | Qt::Key_S)}};
  for (const auto& [text, key] : keys) {
    QAction* action = MenuItem(menu, text);
    QVERIFY2(action != nullptr, text);
    QCOMPARE(action->shortcut(), key);
    QVERIFY2(action->isShortcutVisibleInContextMenu(), text);
  }

  page.List()->SetCurrentRow(3);
  QVERIFY(!page.List()->Following());
  MenuItem(Menu(page), "Go to the end")->trigger();
  QVERIFY(page.List()->Following());
  QCOMPARE(page.List()->CurrentRow(), 99);
}

void LogListTest::SaveWritesEveryLine() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString path = folder.filePath("log.txt");
  QFile old(path);
  QVERIFY(old.open(QIODevice::WriteOnly));
  old.write(QByteArray(100000, 'o'));  // longer than what replaces it
  old.close();

  support::MessageBoxes messages;
  window::LogPage page(messages.Shower());
  const qint64 t0 = 1'700'000'000'000;
  page.List()->Append("first", t0);
  page.List()->Append("caf\xE9 \x80", t0 + 1);
  page.List()->Append("", t0 + 2);
  page.List()->Append("a\r\nb\tc", t0 + 2);
  // Past a megabyte, so the file is written in several pieces.
  const std::string dump(60, 'd');
  for (int row = 0; row < 20000; ++row) {
    page.List()->Append(dump, t0 + 3);
  }

  QVERIFY(page.SaveTo(path));

  QCOMPARE(messages.texts, QStringList());
  const QStringList lines = QString::fromUtf8(FileBytes(path)).split('\n');
  QCOMPARE(lines.size(), page.List()->Count() + 1);
  QCOMPARE(lines[0], page.List()->TimeText(t0) + "\tfirst");
  QCOMPARE(lines[1], page.List()->TimeText(t0 + 1) + "\tcaf\u00E9 \u0080");
  QCOMPARE(lines[2], page.List()->TimeText(t0 + 2) + "\t");
  QCOMPARE(lines[3], page.List()->TimeText(t0 + 2) + "\ta  b\tc");
  QCOMPARE(lines[20003], page.List()->TimeText(t0 + 3) + '\t' + QString::fromStdString(dump));
  QCOMPARE(lines.last(), QString());
  QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"log.txt"});
}

void LogListTest::SaveFailureSaysWhyAndKeepsTheFile_data() {
  QTest::addColumn<QString>("target");  // inside a scratch folder that holds "kept.txt"

  QTest::newRow("the folder is gone") << "gone/log.txt";
  QTest::newRow("the name is a folder") << "folder";
  QTest::newRow("a folder nobody may write, even root") << "/proc/vantorel-log.txt";
  // As /dev/full is: a rename over it would leave a regular file in its place.
  QTest::newRow("the name is a pipe") << "pipe";
}

void LogListTest::SaveFailureSaysWhyAndKeepsTheFile() {
  QFETCH(QString, target);

  QTemporaryDir scratch;
  QVERIFY(scratch.isValid());
  QVERIFY(QDir(scratch.path()).mkdir("folder"));
  const QString pipe = QDir(scratch.path()).filePath("pipe");
  QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QString path = QDir(scratch.path()).filePath(target);
  support::MessageBoxes messages;
  window::LogPage page(messages.Shower());
  page.List()->Append("kept");

  QVERIFY(!page.SaveTo(path));

  QCOMPARE(messages.texts,
           QStringList{"Could not save the log to " + QDir::toNativeSeparators(path)});
  QCOMPARE(messages.reasons.size(), 1);
  QVERIFY2(!messages.reasons[0].isEmpty(), "no reason given");
  QCOMPARE(page.List()->Count(), 1);
  QCOMPARE(page.List()->Line(0), QString("kept"));
  QVERIFY(QFileInfo(QDir(scratch.path()).filePath("folder")).isDir());
  QVERIFY(QFileInfo::exists(pipe) && !QFileInfo(pipe).isFile());
}

void LogListTest::WindowShowsTheBoxsBytesAndItsMessageBoxTellsSaveFailures() {
  support::WindowOnFakes rig;
  const window::TForm1& form = *rig.form;
  // A box that answers with two bytes of noise before its three marks.
  rig.Connect("\xE9\x80$$$");
  QCOMPARE(form.ListBox1->Line(form.ListBox1->Count() - 1), QStringLiteral("\u00E9\u0080$$$"));
  QCOMPARE(rig.messages.texts, QStringList());

  auto* page = qobject_cast<window::LogPage*>(form.TabSheet1);
  QVERIFY(page);
  QCOMPARE(page->List(), form.ListBox1);
  QVERIFY(!page->SaveTo("/nonexistent-folder/log.txt"));
  QCOMPARE(rig.messages.texts,
           QStringList{"Could not save the log to /nonexistent-folder/log.txt"});
  QCOMPARE(rig.messages.reasons, QStringList{"No such file or directory"});
}

QTEST_MAIN(LogListTest)
#include "LogListTest.moc"
