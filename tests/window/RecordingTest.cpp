// SPDX-License-Identifier: GPL-3.0-or-later
// Recording from the window, its link on the fakes: one row per accepted frame, the ways a
// recording stops, a disk that fails under it, and a writer that is stuck while the window goes
// on or ends. The files are real, in a scratch folder; the file dialog is replaced by a given name.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <tuple>

#include "record/Recording.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FrameBuilder.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WindowOnFakes.h"
#include "window/LogList.h"
#include "window/Main.h"
#include "window/PlotPage.h"
#include "window/Recorder.h"

using support::WindowOnFakes;
namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 5000;

QString File(const support::ScratchFolder& folder, const char* name) {
  return QString::fromStdString(folder.File(name));
}

record::Reading Read(const QString& path) {
  return record::ReadRecordingFile(path.toStdString());
}

// Rows of the file once it holds `count` of them (the writer is on a thread of its own).
bool HoldsRows(const QString& path, std::size_t count) {
  const auto reading = Read(path);
  return reading.error.empty() && reading.rows.size() == count;
}

// In3 at `value` (A and the top bits of B), In2 turned by `steps` (-3..3).
device::ByteString FrameOf(int value, int steps = 0, bool stop = false) {
  std::array<framebuilder::Record, 8> records{};
  records[2] = {static_cast<std::uint8_t>(value >> 2), static_cast<std::uint8_t>((value & 3) << 6)};
  records[1] = {0,
                static_cast<std::uint8_t>((steps > 0 ? 0x04 : 0) | (steps < 0 ? -steps : steps))};
  return framebuilder::Frame(stop ? 0x10 : 0x00, records);
}

}  // namespace

class RecordingTest : public QObject {
  Q_OBJECT

 private slots:
  void oneRowPerAcceptedFrame();
  void pathShowsInTheLogAsTyped();
  void recordAsksForTheFile();
  void buttonsFollowTheRecording();
  void progressLineOnceASecond();
  void offeredFileIsDatedInTheDocumentsFolder();
  void cancelledDialogRecordsNothing();
  void rowsReachTheDiskWithinASecond();
  void linkDropStopsTheRecording();
  void closingTheWindowFinishesTheFile();
  void failingDisk_data();
  void failingDisk();
  void diskFullAfterSomeRowsKeepsThem();
  void folderRemovedWhileRecording();
  void stuckWriterHoldsNothingUp();
  void stuckWriterLetGoAtTheEnd();
};

void RecordingTest::oneRowPerAcceptedFrame() {
  const support::ScratchFolder folder("recording");
  const QString path = File(folder, "run.csv");
  WindowOnFakes rig;
  rig.Connect();
  const QDateTime before = QDateTime::currentDateTime();
  rig.form->StartRecording(path);
  QVERIFY(rig.form->Recording());

  device::ByteString badChecksum = FrameOf(900);
  badChecksum.back() ^= 0x01;
  for (const auto& bytes :
       {FrameOf(100, 2), FrameOf(100, 2), badChecksum, FrameOf(187, -3, true), FrameOf(1023)}) {
    rig.Feed(bytes, 1);
  }
  rig.form->btnStopRecordClick();
  QVERIFY(!rig.form->Recording());

  QTRY_VERIFY_WITH_TIMEOUT(HoldsRows(path, 3), kWaitMs);
  const auto rows = Read(path).rows;
  const std::vector<std::array<int, 4>> expected = {// stop, In3 on, In3 value, In2 angle
                                                    {0, 0, 100, 2},
                                                    {1, 1, 187, 15},
                                                    {0, 0, 1023, 15}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const record::Row& row = rows[i];
    QCOMPARE((std::array<int, 4>{row.stopButton, row.inputs[2].on, row.inputs[2].value,
                                 row.inputs[1].angle}),
             expected[i]);
    QVERIFY(row.elapsedMs >= (i == 0 ? 0 : rows[i - 1].elapsedMs));
    QVERIFY(row.elapsedMs < kWaitMs);
    const auto ms = row.time.time_since_epoch().count();
    QVERIFY(ms >= before.toMSecsSinceEpoch() - 1 && ms <= QDateTime::currentMSecsSinceEpoch());
    QCOMPARE(row.utcOffsetMinutes * 60, before.offsetFromUtc());
  }
  QVERIFY(rig.Log().contains("Recording to " + path));
  QCOMPARE(rig.Log().back(), "Recording stopped: 3 rows in " + path);
  QVERIFY(rig.messages.texts.isEmpty());
}

void RecordingTest::pathShowsInTheLogAsTyped() {
  const support::ScratchFolder folder("recording");
  const QString path = File(folder, "läuft.csv");
  WindowOnFakes rig;
  rig.Connect();

  rig.form->StartRecording(path);
  rig.form->btnStopRecordClick();

  QVERIFY(rig.Log().contains("Recording to " + path));
  QCOMPARE(rig.Log().back(), "Recording stopped: 0 rows in " + path);
}

void RecordingTest::recordAsksForTheFile() {
  const support::ScratchFolder folder("recording");
  WindowOnFakes rig;
  rig.recordingFile = File(folder, "asked.csv");
  rig.Connect();
  rig.form->btnRecordClick();
  QCOMPARE(rig.recordingFileAsked, 1);
  QVERIFY(rig.form->Recording());
  rig.Feed(FrameOf(5), 1);
  // A second Record… starts a new file; the first keeps its rows.
  rig.recordingFile = File(folder, "second.csv");
  rig.form->btnRecordClick();
  rig.Feed(FrameOf(6), 1);
  rig.Feed(FrameOf(7), 1);
  rig.form->StopRecording();
  QTRY_VERIFY_WITH_TIMEOUT(HoldsRows(File(folder, "asked.csv"), 1), kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(HoldsRows(File(folder, "second.csv"), 2), kWaitMs);
}

// Record… is there while nothing is recorded, Stop while something is; whatever ends the
// recording gives Record… back.
void RecordingTest::buttonsFollowTheRecording() {
  const support::ScratchFolder folder("recording");
  WindowOnFakes rig;
  QPushButton* record = rig.form->TabSheet3->btnRecord;
  QPushButton* stop = rig.form->TabSheet3->btnStopRecord;
  window::StatusLine* progress = rig.form->TabSheet3->lblRecording;
  auto* timer = rig.form->findChild<QTimer*>("recordingTimer");
  QVERIFY(timer);
  QTabWidget* tabs = rig.form->PageControl1;
  // The buttons, the Plot tab's caption and its name for a screen reader, the progress line and
  // its timer.
  using State = std::tuple<bool, bool, QString, QString, bool, bool>;
  const auto buttons = [&] {
    const int tab = tabs->indexOf(rig.form->TabSheet3);
    return State{record->isEnabled(),   stop->isEnabled(),
                 tabs->tabText(tab),    tabs->tabBar()->accessibleTabName(tab),
                 !progress->isHidden(), timer->isActive()};
  };
  const State idle{true, false, "Plot", "", false, false};
  const State recording{false, true, "\u25CF Plot", "Plot, recording", true, true};
  QCOMPARE(buttons(), idle);
  rig.Connect();
  rig.recordingFile = File(folder, "run.csv");
  record->click();
  QCOMPARE(rig.recordingFileAsked, 1);
  QCOMPARE(buttons(), recording);
  stop->click();
  QCOMPARE(buttons(), idle);
  QVERIFY(!rig.form->Recording());

  record->click();
  QCOMPARE(buttons(), recording);
  rig.timers.Run(1001);  // the link drops
  QCOMPARE(buttons(), idle);
  QCOMPARE(rig.messages.texts, QStringList{"No contact with the Lego Brick"});
  rig.messages.Clear();

  rig.Connect();
  rig.recordingFile = "/dev/full";
  record->click();
  QCOMPARE(buttons(), recording);
  QTRY_VERIFY_WITH_TIMEOUT(!rig.messages.texts.isEmpty(), kWaitMs);
  QCOMPARE(buttons(), idle);
}

// The progress line changes once a second, not with each frame, and ends up telling the rows
// and the size of the file as it is on the disk.
void RecordingTest::progressLineOnceASecond() {
  const support::ScratchFolder folder("recording");
  const QString name = QString(200, 'r') + ".csv";
  const QString path = File(folder, qPrintable(name));
  WindowOnFakes rig;
  rig.form->PageControl1->setCurrentWidget(rig.form->TabSheet3);
  rig.form->show();
  QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
  rig.Connect();
  const int width = rig.form->width();
  rig.form->StartRecording(path);
  QCoreApplication::processEvents();
  QCOMPARE(rig.form->width(), width);  // the long name is cut off
  window::StatusLine* progress = rig.form->TabSheet3->lblRecording;
  QVERIFY(progress->text().startsWith(name + ": 0 rows, 0:00, "));
  QVERIFY(progress->toolTip().contains(path));
  QCOMPARE(rig.form->findChild<QTimer*>("recordingTimer")->interval(), 1000);
  for (const int value : {1, 2, 3}) {
    rig.Feed(FrameOf(value), 1);
  }
  QVERIFY(progress->text().startsWith(name + ": 0 rows, "));
  const auto onDisk = [&] {
    return QLocale().formattedDataSize(QFileInfo(path).size(), 1, QLocale::DataSizeSIFormat);
  };
  QTRY_VERIFY_WITH_TIMEOUT(progress->text().startsWith(name + ": 3 rows, 0:0") &&
                               progress->text().endsWith(", " + onDisk()) &&
                               QFileInfo(path).size() > 300,
                           kWaitMs);
}

void RecordingTest::offeredFileIsDatedInTheDocumentsFolder() {
  const support::ScratchFolder home("home");
  const QByteArray wasHome = qgetenv("HOME");
  const QByteArray wasConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", home.Path().string().c_str());
  qputenv("XDG_CONFIG_HOME", home.File("config").c_str());
  const QString homePath = QString::fromStdString(home.Path().string());
  const QDateTime christmas(QDate(2026, 12, 25), QTime(10, 41, 59));
  const QDateTime january(QDate(2027, 1, 5), QTime(9, 3, 0));
  // Without a documents folder, the home folder.
  QCOMPARE(window::OfferedRecordingPath(christmas), homePath + "/vantorel-2026-12-25-1041.csv");
  QVERIFY(QDir(homePath).mkdir("Documents"));
  QCOMPARE(window::OfferedRecordingPath(january),
           homePath + "/Documents/vantorel-2027-01-05-0903.csv");
  qputenv("HOME", wasHome);
  if (wasConfig.isNull()) {
    qunsetenv("XDG_CONFIG_HOME");
  } else {
    qputenv("XDG_CONFIG_HOME", wasConfig);
  }
}

void RecordingTest::cancelledDialogRecordsNothing() {
  const support::ScratchFolder folder("recording");
  WindowOnFakes rig;
  rig.Connect();
  const int lines = rig.form->ListBox1->Count();
  rig.form->btnRecordClick();
  QCOMPARE(rig.recordingFileAsked, 1);
  QVERIFY(!rig.form->Recording());
  rig.Feed(FrameOf(5), 1);
  QCOMPARE(rig.form->ListBox1->Count(), lines + 1);  // the frame's dump line only
  rig.form->btnStopRecordClick();
  QCOMPARE(rig.form->ListBox1->Count(), lines + 1);
  QVERIFY(fs::is_empty(folder.Path()));
}

// A crash loses at most the last second: rows reach the file while the recording still runs.
void RecordingTest::rowsReachTheDiskWithinASecond() {
  const support::ScratchFolder folder("recording");
  const QString path = File(folder, "run.csv");
  WindowOnFakes rig;
  rig.Connect();
  rig.form->StartRecording(path);
  rig.Feed(FrameOf(1), 1);
  rig.Feed(FrameOf(2), 1);
  QTRY_VERIFY_WITH_TIMEOUT(HoldsRows(path, 2), 1000);
  QVERIFY(rig.form->Recording());
}

void RecordingTest::linkDropStopsTheRecording() {
  const support::ScratchFolder folder("recording");
  const QString path = File(folder, "run.csv");
  WindowOnFakes rig;
  rig.Connect();
  rig.form->StartRecording(path);
  rig.Feed(FrameOf(1), 1);
  rig.Feed(FrameOf(2), 1);
  rig.timers.Run(1001);  // silence: the link drops
  QCOMPARE(rig.form->Button2->text(), QString("Connect"));
  QVERIFY(!rig.form->Recording());
  QCOMPARE(rig.Log().back(), "Recording stopped: 2 rows in " + path);
  QTRY_VERIFY_WITH_TIMEOUT(HoldsRows(path, 2), kWaitMs);
  // Frames after a new connection go nowhere.
  rig.Connect();
  rig.Feed(FrameOf(3), 1);
  QTest::qWait(700);
  QVERIFY(HoldsRows(path, 2));
}

void RecordingTest::closingTheWindowFinishesTheFile() {
  const support::ScratchFolder folder("recording");
  const QString path = File(folder, "run.csv");
  WindowOnFakes rig;
  rig.Connect();
  rig.form->StartRecording(path);
  for (int value = 0; value < 50; ++value) {
    rig.Feed(FrameOf(value), 1);
  }
  rig.form.reset();
  QVERIFY(HoldsRows(path, 50));
}

void RecordingTest::failingDisk_data() {
  QTest::addColumn<QString>("path");  // "@" stands for the scratch folder
  QTest::addColumn<QString>("why");
  // Rows written to a device or a pipe could never be read back, and a pipe without a reader
  // would hold the writer in open() for ever.
  QTest::newRow("a device") << "/dev/full"
                            << "cannot create /dev/full: " +
                                   QString::fromUtf8(record::kNotARegularFile);
  QTest::newRow("a pipe") << "@/fifo"
                          << "cannot create @/fifo: " + QString::fromUtf8(record::kNotARegularFile);
  QTest::newRow("no such folder") << "@/missing/run.csv"
                                  << "cannot create @/missing/run.csv: No such file or directory";
  QTest::newRow("a folder") << "@"
                            << "cannot create @: Is a directory";
}

// The recording stops at once and says why, in a message box and in the log; the link goes on.
void RecordingTest::failingDisk() {
  QFETCH(QString, path);
  QFETCH(QString, why);
  const support::ScratchFolder folder("recording");
  const QString scratch = QString::fromStdString(folder.Path().string());
  path.replace("@", scratch);
  why.replace("@", scratch);
  QCOMPARE(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
  WindowOnFakes rig;
  rig.Connect();
  rig.form->StartRecording(path);
  rig.Feed(FrameOf(1), 1);
  QTRY_VERIFY_WITH_TIMEOUT(!rig.messages.texts.isEmpty(), kWaitMs);
  QCOMPARE(rig.messages.texts, QStringList{"Recording stopped"});
  QCOMPARE(rig.messages.reasons, QStringList{why});
  QCOMPARE(rig.Log().back(), "Recording stopped: " + why);
  QVERIFY(!rig.form->Recording());
  rig.Feed(FrameOf(2), 1);
  QCOMPARE(rig.form->edIn3->text(), QString("2"));
  QCOMPARE(rig.form->Button2->text(), QString("Disconnect"));
  QCOMPARE(rig.messages.texts.size(), 1);
}

// A file size limit stands in for a disk that fills up: the rows written before stay readable.
void RecordingTest::diskFullAfterSomeRowsKeepsThem() {
  const support::ScratchFolder folder("recording");
  const QString path = File(folder, "run.csv");
  support::FileSizeLimit limit;
  WindowOnFakes rig;
  rig.Connect();
  rig.form->StartRecording(path);
  rig.Feed(FrameOf(1), 1);
  rig.Feed(FrameOf(2), 1);
  QTRY_VERIFY_WITH_TIMEOUT(HoldsRows(path, 2), kWaitMs);
  limit.Cap(fs::file_size(path.toStdString()) + 10);
  for (int value = 3; value < 10; ++value) {
    rig.Feed(FrameOf(value), 1);
  }
  QTRY_VERIFY_WITH_TIMEOUT(!rig.messages.texts.isEmpty(), kWaitMs);
  limit.Lift();
  QCOMPARE(rig.messages.texts, QStringList{"Recording stopped"});
  QCOMPARE(rig.messages.reasons, QStringList{"cannot write to " + path + ": File too large"});
  QVERIFY(HoldsRows(path, 2));
  QVERIFY(!rig.form->Recording());
}

void RecordingTest::folderRemovedWhileRecording() {
  const support::ScratchFolder folder("recording");
  fs::create_directory(folder.Path() / "session");
  const QString path = File(folder, "session/run.csv");
  WindowOnFakes rig;
  rig.Connect();
  rig.form->StartRecording(path);
  rig.Feed(FrameOf(1), 1);
  QTRY_VERIFY_WITH_TIMEOUT(HoldsRows(path, 1), kWaitMs);
  fs::remove_all(folder.Path() / "session");
  rig.Feed(FrameOf(2), 1);
  QTRY_VERIFY_WITH_TIMEOUT(!rig.messages.texts.isEmpty(), kWaitMs);
  QCOMPARE(rig.messages.reasons,
           QStringList{path + " is gone: its folder was removed, or the file deleted or "
                              "replaced"});
  QCOMPARE(rig.Log().back(), "Recording stopped: " + rig.messages.reasons[0]);
  QVERIFY(!rig.form->Recording());
  QVERIFY(!fs::exists(folder.Path() / "session"));  // nothing made again behind the operator's back
}

// The recording's file on a disk that hangs (as a network share that no longer answers does)
// until it is let go.
class HangingFile : public record::RecordingFile {
 public:
  explicit HangingFile(std::shared_future<void> letGo) : letGo_(std::move(letGo)) {}
  std::string Create(const std::string& path) override {
    letGo_.wait();
    return RecordingFile::Create(path);
  }

 private:
  std::shared_future<void> letGo_;
};

// A writer stuck on its file holds up neither the rows handed over nor Stop; once the disk
// answers, every row reaches the file.
void RecordingTest::stuckWriterHoldsNothingUp() {
  const support::ScratchFolder folder("recording");
  const std::string path = folder.File("run.csv");
  std::promise<void> letGo;
  std::shared_future<void> hanging = letGo.get_future().share();
  window::Recorder recorder([&] { return std::make_unique<HangingFile>(hanging); });
  recorder.Start(path);
  for (int value = 0; value < 3; ++value) {
    recorder.Add({});
  }
  recorder.Stop();
  QVERIFY(!recorder.Recording());
  QCOMPARE(recorder.Rows(), std::int64_t{3});
  letGo.set_value();
  QTRY_VERIFY_WITH_TIMEOUT(HoldsRows(QString::fromStdString(path), 3), kWaitMs);
}

// A writer that never comes back does not keep the program from ending: the window lets it go
// after a few seconds and says so on standard error.
void RecordingTest::stuckWriterLetGoAtTheEnd() {
  const support::ScratchFolder folder("recording");
  std::promise<void> letGo;
  std::shared_future<void> hanging = letGo.get_future().share();
  const auto started = std::chrono::steady_clock::now();
  {
    window::Recorder recorder([&] { return std::make_unique<HangingFile>(hanging); });
    recorder.Start(folder.File("run.csv"));
    recorder.Add({});
  }
  const auto took = std::chrono::steady_clock::now() - started;
  QVERIFY2(took < std::chrono::seconds(5), "the writer held the end");
  letGo.set_value();  // the writer, left behind, ends on its own
}

QTEST_MAIN(RecordingTest)
#include "RecordingTest.moc"
