// SPDX-License-Identifier: GPL-3.0-or-later
// The log written to a file as it grows, from the window whose link runs on the fakes: the file's
// lines against the log's, the Log page's menu and its question, what is refused in the file's
// place, a disk that fails, and the window's end. The files are real, in a scratch folder; the
// dialogs are the real ones, answered from inside their own loops. It runs in a time zone a
// quarter hour off the hour (CMakeLists.txt), so that a stamp in UTC would show.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>

#include "record/Recording.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FrameBuilder.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WindowOnFakes.h"
#include "window/LogList.h"
#include "window/LogPage.h"
#include "window/Main.h"

using support::WindowOnFakes;
namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 5000;

QString File(const support::ScratchFolder& folder, const char* name) {
  return QString::fromStdString(folder.File(name));
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stamp the file should carry, from Qt's calendar rather than the program's.
QString Stamp(qint64 arrived) {
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(arrived);
  const int offset = local.offsetFromUtc();
  return local.toString("yyyy-MM-ddTHH:mm:ss.zzz") +
         QString("%1%2:%3")
             .arg(offset < 0 ? '-' : '+')
             .arg(std::abs(offset) / 3600, 2, 10, QChar('0'))
             .arg(std::abs(offset) % 3600 / 60, 2, 10, QChar('0'));
}

// Rows `first` to the last of the log, as the file should hold them.
QByteArray Expected(const window::LogList& list, int first) {
  QByteArray text;
  for (int row = first; row < list.Count(); ++row) {
    text += (Stamp(list.Arrived(row)) + '\t' + list.Line(row) + '\n').toUtf8();
  }
  return text;
}

int RowOf(const window::LogList& list, const QString& start) {
  for (int row = 0; row < list.Count(); ++row) {
    if (list.Line(row).startsWith(start)) {
      return row;
    }
  }
  return -1;
}

window::LogPage* Page(const WindowOnFakes& rig) {
  return qobject_cast<window::LogPage*>(rig.form->TabSheet1);
}

QAction* MenuItem(window::LogPage* page, const QString& text) {
  QMenu* menu = page->ContextMenu(page);
  menu->setParent(page);
  for (QAction* action : menu->actions()) {
    if (action->text() == text) {
      return action;
    }
  }
  return nullptr;
}

// In3 at `value`.
device::ByteString FrameOf(int value) {
  std::array<framebuilder::Record, 8> records{};
  records[2] = {static_cast<std::uint8_t>(value >> 2), static_cast<std::uint8_t>((value & 3) << 6)};
  return framebuilder::Frame(0x00, records);
}

// Answers the modal dialogs that come up, one answer each, in order, from inside their loops.
class ModalAnswers {
 public:
  explicit ModalAnswers(std::deque<std::function<void(QWidget*)>> answers)
      : answers_(std::move(answers)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal != nullptr && modal != answered_ && !answers_.empty()) {
        answered_ = modal;
        const auto answer = answers_.front();
        answers_.pop_front();
        answer(modal);
      }
    });
    poll_.start(5);
  }
  bool AllGiven() const { return answers_.empty(); }

 private:
  std::deque<std::function<void(QWidget*)>> answers_;
  QWidget* answered_ = nullptr;
  QTimer poll_;
};

auto ChooseFile(const QString& path) {
  return [path](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY(dialog != nullptr);
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own, which checks the name
  };
}

auto CancelDialog() {
  return [](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); };
}

auto Answer(QMessageBox::StandardButton button, QString* asked) {
  return [button, asked](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY(box != nullptr);
    *asked = box->text();
    box->button(button)->click();
  };
}

}  // namespace

class LogFileTest : public QObject {
  Q_OBJECT

 private slots:
  void linesReachTheFileAsTheLogShowsThem();
  void menuAsksWhetherToWriteTheEarlierLines_data();
  void menuAsksWhetherToWriteTheEarlierLines();
  void refusedInTheFilesPlace_data();
  void refusedInTheFilesPlace();
  void diskFullStopsItAtOnce();
  void closingTheWindowWritesTheLastLines();
  void aLongNameDoesNotWidenTheWindow();
};

// From before the link comes up (as --log-file does) to Stop: every line of the log in the file,
// after what the file held, each within a second of its arrival.
void LogFileTest::linesReachTheFileAsTheLogShowsThem() {
  const support::ScratchFolder folder("logfile");
  const QString path = File(folder, "log-ä.txt");
  {
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("yesterday\n");
  }
  WindowOnFakes rig;
  const window::LogList& list = *rig.form->ListBox1;
  rig.form->StartLogFile(path);
  QVERIFY(rig.form->LoggingToFile());
  QLabel* label = Page(rig)->LogFileLabel();
  QVERIFY(!label->isHidden());
  QCOMPARE(label->text(), QString("Logging to log-ä.txt"));

  Page(rig)->SetSentBytesShown(true);  // their lines go to the file with their mark
  rig.Connect();
  device::ByteString badChecksum = FrameOf(900);
  badChecksum.back() ^= 0x01;
  for (int value = 0; value < 300; ++value) {
    rig.Feed(value % 100 == 50 ? badChecksum : FrameOf(value), 1);
    if (value % 100 == 70) {
      rig.form->cbO1->click();
    }
  }
  QTRY_VERIFY_WITH_TIMEOUT(FileBytes(path) == "yesterday\n" + Expected(list, 0), 1000);
  QVERIFY(list.Count() > 300);
  QVERIFY(RowOf(list, QStringLiteral("\u2192 91 01")) >= 0);

  rig.form->StopLogFile();
  QVERIFY(!rig.form->LoggingToFile());
  QVERIFY(label->isHidden());
  QCOMPARE(list.Line(0), "Logging to " + path);
  QCOMPARE(list.Line(list.Count() - 1), "Stopped logging to " + path);
  const QByteArray whole = "yesterday\n" + Expected(list, 0);
  QTRY_COMPARE_WITH_TIMEOUT(FileBytes(path), whole, kWaitMs);
  // Lines after the stop go nowhere.
  rig.Feed(FrameOf(1000), 1);
  QTest::qWait(700);
  QCOMPARE(FileBytes(path), whole);
  QVERIFY(rig.messages.texts.isEmpty());
}

void LogFileTest::menuAsksWhetherToWriteTheEarlierLines_data() {
  QTest::addColumn<bool>("linesBefore");
  QTest::addColumn<int>("answer");  // to the question; 0: the file dialog is cancelled, -1: none
  QTest::addColumn<bool>("logging");
  QTest::addColumn<bool>("earlierInFile");
  QTest::newRow("yes") << true << int(QMessageBox::Yes) << true << true;
  QTest::newRow("no") << true << int(QMessageBox::No) << true << false;
  QTest::newRow("cancel") << true << int(QMessageBox::Cancel) << false << false;
  QTest::newRow("file dialog cancelled") << true << 0 << false << false;
  QTest::newRow("an empty log asks nothing") << false << -1 << true << false;
}

void LogFileTest::menuAsksWhetherToWriteTheEarlierLines() {
  QFETCH(bool, linesBefore);
  QFETCH(int, answer);
  QFETCH(bool, logging);
  QFETCH(bool, earlierInFile);
  const support::ScratchFolder folder("logfile");
  const QString path = File(folder, "session.txt");
  WindowOnFakes rig;
  const window::LogList& list = *rig.form->ListBox1;
  if (linesBefore) {
    rig.Connect();
    rig.Feed(FrameOf(1), 1);
  }
  const int before = list.Count();

  QString asked;
  std::deque<std::function<void(QWidget*)>> answers;
  if (answer == 0) {
    answers.emplace_back(CancelDialog());
  } else {
    answers.emplace_back(ChooseFile(path));
  }
  if (answer > 0) {
    answers.emplace_back(Answer(static_cast<QMessageBox::StandardButton>(answer), &asked));
  }
  const ModalAnswers modal(answers);
  MenuItem(Page(rig), "Log to file…")->trigger();
  QVERIFY(modal.AllGiven());
  QCOMPARE(rig.form->LoggingToFile(), logging);
  QCOMPARE(asked.isEmpty(), answer <= 0);
  if (!logging) {
    QCOMPARE(list.Count(), before);
    QVERIFY(MenuItem(Page(rig), "Log to file…"));
    QVERIFY(fs::is_empty(folder.Path()));
    return;
  }
  QVERIFY(!MenuItem(Page(rig), "Log to file…"));
  MenuItem(Page(rig), "Stop logging to file")->trigger();
  QVERIFY(!rig.form->LoggingToFile());
  QVERIFY(MenuItem(Page(rig), "Log to file…"));
  QTRY_COMPARE_WITH_TIMEOUT(FileBytes(path), Expected(list, earlierInFile ? 0 : before), kWaitMs);
}

void LogFileTest::refusedInTheFilesPlace_data() {
  QTest::addColumn<QString>("name");  // made in the scratch folder, or a path of its own
  QTest::newRow("a pipe") << "fifo";
  QTest::newRow("a socket") << "socket";
  QTest::newRow("a device") << "/dev/null";
}

// Refused untouched, without waiting for a reader; the message and the log say why, and the link
// goes on.
void LogFileTest::refusedInTheFilesPlace() {
  QFETCH(QString, name);
  const support::ScratchFolder folder("logfile");
  QCOMPARE(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", folder.File("socket").c_str());
  QCOMPARE(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const QString path = name.startsWith('/') ? name : File(folder, name.toUtf8().constData());
  const QString why = "cannot open " + path + ": " + QString::fromUtf8(record::kNotARegularFile);

  WindowOnFakes rig;
  rig.Connect();
  rig.form->StartLogFile(path);
  rig.Feed(FrameOf(1), 1);
  QTRY_VERIFY_WITH_TIMEOUT(!rig.messages.texts.isEmpty(), kWaitMs);
  ::close(listening);
  QCOMPARE(rig.messages.texts, QStringList{"Logging to file stopped"});
  QCOMPARE(rig.messages.reasons, QStringList{why});
  QCOMPARE(rig.Log().back(), "Logging to file stopped: " + why);
  QVERIFY(!rig.form->LoggingToFile());
  QVERIFY(Page(rig)->LogFileLabel()->isHidden());
  rig.Feed(FrameOf(2), 1);
  QCOMPARE(rig.form->edIn3->text(), QString("2"));
  QCOMPARE(rig.form->Button2->text(), QString("Disconnect"));
  QCOMPARE(rig.messages.texts.size(), 1);
}

// A file size limit stands in for a disk that fills up: the logging stops at once and says why,
// the lines before stay whole, and the link goes on.
void LogFileTest::diskFullStopsItAtOnce() {
  const support::ScratchFolder folder("logfile");
  const QString path = File(folder, "log.txt");
  support::FileSizeLimit limit;
  WindowOnFakes rig;
  rig.Connect();
  rig.form->StartLogFile(path);
  rig.Feed(FrameOf(1), 1);
  const QByteArray firstLines =
      Expected(*rig.form->ListBox1, RowOf(*rig.form->ListBox1, "Logging"));
  QTRY_COMPARE_WITH_TIMEOUT(FileBytes(path), firstLines, kWaitMs);
  limit.Cap(static_cast<std::size_t>(firstLines.size()) + 10);
  for (int value = 2; value < 10; ++value) {
    rig.Feed(FrameOf(value), 1);
  }
  QTRY_VERIFY_WITH_TIMEOUT(!rig.messages.texts.isEmpty(), kWaitMs);
  limit.Lift();
  const QString why = "cannot write to " + path + ": File too large";
  QCOMPARE(rig.messages.texts, QStringList{"Logging to file stopped"});
  QCOMPARE(rig.messages.reasons, QStringList{why});
  QCOMPARE(rig.Log().back(), "Logging to file stopped: " + why);
  QVERIFY(!rig.form->LoggingToFile());
  QCOMPARE(FileBytes(path), firstLines);
  rig.Feed(FrameOf(11), 1);
  QCOMPARE(rig.form->edIn3->text(), QString("11"));
}

// The window's end (closing it, or a signal to end) writes the last lines, those that the link's
// end brings included, and the stop line; the file is whole when the window is gone.
void LogFileTest::closingTheWindowWritesTheLastLines() {
  const support::ScratchFolder folder("logfile");
  const QString path = File(folder, "log.txt");
  const QString recording = File(folder, "run.csv");
  auto rig = std::make_unique<WindowOnFakes>();
  rig->Connect();
  rig->form->StartLogFile(path);
  rig->form->StartRecording(recording);
  for (int value = 0; value < 50; ++value) {
    rig->Feed(FrameOf(value), 1);
  }
  const QByteArray before = Expected(*rig->form->ListBox1, RowOf(*rig->form->ListBox1, "Logging"));
  rig->form.reset();
  const QByteArray file = FileBytes(path);
  QVERIFY(file.startsWith(before));
  QList<QByteArray> last = file.mid(before.size()).split('\n');
  QCOMPARE(last.size(), 3);
  QCOMPARE(last[0].mid(last[0].indexOf('\t') + 1), "Recording stopped: 50 rows in " + recording);
  QCOMPARE(last[1].mid(last[1].indexOf('\t') + 1), "Stopped logging to " + path.toUtf8());
}

void LogFileTest::aLongNameDoesNotWidenTheWindow() {
  WindowOnFakes rig;
  const int width = rig.form->PageControl1->minimumSizeHint().width();
  Page(rig)->ShowLogFile("/tmp/" + QString(400, 'x') + ".txt");
  QVERIFY(!Page(rig)->LogFileLabel()->isHidden());
  QCOMPARE(rig.form->PageControl1->minimumSizeHint().width(), width);
}

QTEST_MAIN(LogFileTest)
#include "LogFileTest.moc"
