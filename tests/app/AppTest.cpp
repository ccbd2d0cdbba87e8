// SPDX-License-Identifier: GPL-3.0-or-later
// The command line, parsed as the program parses it; the settings applied to the window on the
// fakes, each in a scratch folder; and the program itself, started without a display.

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/CommandLine.h"
#include "app/Settings.h"
#include "record/Recording.h"
#include "sim/Box.h"
#include "tests/support/RunUntil.h"
#include "tests/support/UnixClient.h"
#include "tests/support/WindowOnFakes.h"
#include "window/Main.h"

using app::Options;
using support::WindowOnFakes;

namespace {

// `text` starts with `start`; an empty `start` asks for an empty text.
bool StartsWith(const QString& text, const QString& start) {
  // Every text starts with an empty one, so without this case a row that expects no output would
  // pass with any output.
  return start.isEmpty() ? text.isEmpty() : text.startsWith(start);
}

// The program started with --listen, its socket in a runtime folder of the test's own; `prepare`
// runs in the child before the program, as a shell's redirections and limits would.
class ListeningProgram {
 public:
  ListeningProgram(const QString& runtime, const QString& settings,
                   const std::function<void()>& prepare) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime);
    process_.setProcessEnvironment(environment);
    // The modifier runs in the child between fork and exec. It holds its own copy of `prepare`, so
    // the caller's may be a temporary.
    process_.setChildProcessModifier([prepare] {
      // The test's own disposition would be inherited: the program must set its own.
      std::signal(SIGPIPE, SIG_DFL);
      prepare();
    });
    process_.start(VANTOREL_PROGRAM,
                   {"-platform", "offscreen", "--listen", "--settings", settings});
    // The socket's name contains the process number, which is known only once the program has
    // started. A failed start is not reported here: Listening() then returns false.
    process_.waitForStarted();
    socket_ = runtime + "/vantorel-automation/vantorel-" + QString::number(process_.processId()) +
              ".sock";
  }
  ~ListeningProgram() {
    // Killed outright, so the program does none of its work at the end. Waiting afterwards reaps
    // it before the QProcess member is destroyed.
    process_.kill();
    process_.waitForFinished();
  }
  ListeningProgram(const ListeningProgram&) = delete;
  ListeningProgram& operator=(const ListeningProgram&) = delete;

  QProcess& Process() { return process_; }
  const QString& Socket() const { return socket_; }
  // Waits until the socket takes connections, or the program has ended.
  bool Listening() {
    // The wait also ends when the program does, so a program that fails at start does not use up
    // the whole time. The state is then checked once more, to tell a socket that answers from a
    // program that has gone.
    return support::RunUntil([this] {
             QLocalSocket probe;
             probe.connectToServer(socket_);
             return probe.waitForConnected(100) || process_.state() != QProcess::Running;
           }) &&
           process_.state() == QProcess::Running;
  }

 private:
  QProcess process_;
  QString socket_;
};

// The first line a client reads; empty if none came.
QByteArray FirstLine(QLocalSocket& client) {
  // The result of the wait is not looked at: after five seconds without a line, the read returns
  // what there is and the caller judges it.
  support::RunUntil([&] { return client.canReadLine(); }, std::chrono::seconds(5));
  return client.readLine();
}

// A client connected to the automation socket at `path` that has sent a state request; -1 where
// it could not connect.
int SendStateRequest(const QString& path) {
  // The descriptor is a plain one that belongs to the caller, who must close it.
  const int client = support::ConnectUnix(path.toStdString());
  if (client >= 0) {
    // The result of the send is ignored and SIGPIPE suppressed, because the program may have
    // turned the client away and closed the connection already. That must neither end the test nor
    // count as a failure, since the line saying why can still be read.
    const std::string request = "{\"op\":\"state\"}\n";
    (void)::send(client, request.data(), request.size(), MSG_NOSIGNAL);
  }
  return client;
}

// Appends what `client` has to read now; whether a whole line is in.
bool ReadOn(int client, QByteArray& received, int flags = MSG_DONTWAIT) {
  // Reading stops at a line end, at the end of the connection, or when nothing is there. A part of
  // a line stays in `received`, so a later call goes on where this one stopped. With `flags` 0 the
  // call blocks, and the caller has to set a receive timeout on the socket.
  std::array<char, 4096> buffer{};
  for (ssize_t got = 0; !received.endsWith('\n') &&
                        (got = ::recv(client, buffer.data(), buffer.size(), flags)) > 0;) {
    received.append(buffer.data(), got);
  }
  return received.endsWith('\n');
}

QRect OuterRect(const window::TForm1& form) {
  // As the settings reckon the frame before the window is shown.
  return {form.pos(), form.size() + QSize(8, 34)};
}

}  // namespace

// Lets a test data column hold an optional text, so that no port and an empty port stay different.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

class AppTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this before each test function and each of its data rows. Replacing the pointer
  // deletes the folder before, so every run begins without a settings file.
  void init() {
    scratch_ = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch_->isValid());
  }

  void commandLine_data();
  void commandLine();
  void commandLineTakesQtsOwnOptions();
  void commandLineListensOnlyWhenAsked();
  void everyOptionIsInTheManualPage();

  void firstRunStartsAsTheWindowIsBuilt();
  void settingsComeBackNextRun();
  void theStoredPortIsTheLastThatConnected();
  void portOnTheCommandLineWinsOverTheStoredOne();
  void nonsenseFallsBackValueByValue_data();
  void nonsenseFallsBackValueByValue();
  void unreadableSettingsStartAsTheWindowIsBuilt();
  void settingsOnASpecialFileAreNotKept();
  void userStoreOnAPipeIsNotOpened();
  void windowOpensWhollyOnItsScreen();
  void openingRect_data();
  void openingRect();

  void programAnswersWithoutADisplay_data();
  void programAnswersWithoutADisplay();
  void programRunsWithQtsOptions();
  void programConnectsAtStartOnlyWhenAsked_data();
  void programConnectsAtStartOnlyWhenAsked();
  void programListensWithItsOutputClosed();
  void programListensThroughRunningOutOfDescriptors();
  void signalEndsAsClosingTheWindowDoes_data();
  void signalEndsAsClosingTheWindowDoes();

 private:
  QString File() const { return scratch_->filePath("vantorel.conf"); }
  // A failed check in here returns from this helper only, and the test that called it runs on. The
  // file is flushed and closed when `file` goes out of scope.
  void Write(const QByteArray& text) const {
    QFile file(File());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

  std::unique_ptr<QTemporaryDir> scratch_;
};

void AppTest::commandLine_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<bool>("run");
  QTest::addColumn<int>("exitStatus");
  QTest::addColumn<QString>("outputStart");
  QTest::addColumn<QString>("errorStart");
  QTest::addColumn<std::optional<QString>>("port");
  QTest::addColumn<bool>("connect");
  QTest::addColumn<QString>("settingsFile");

  // No port given, as opposed to an empty name given, which has a row of its own below.
  const std::optional<QString> none;
  QTest::newRow("nothing") << QStringList{} << true << 0 << ""
                           << "" << none << false << "";
  QTest::newRow("port and connect")
      << QStringList{"--port", "ttyUSB0", "--connect"} << true << 0 << ""
      << "" << std::optional<QString>("ttyUSB0") << true << "";
  QTest::newRow("port=, one dash") << QStringList{"-port=/dev/pts/7"} << true << 0 << ""
                                   << "" << std::optional<QString>("/dev/pts/7") << false << "";
  QTest::newRow("an empty port is a port") << QStringList{"--port", ""} << true << 0 << ""
                                           << "" << std::optional<QString>("") << false << "";
  QTest::newRow("settings file") << QStringList{"--settings", "/tmp/x.conf"} << true << 0 << ""
                                 << "" << none << false << "/tmp/x.conf";
  QTest::newRow("help") << QStringList{"--help"} << false << 0 << "Usage: vantorel [options]\n"
                        << "" << none << false << "";
  QTest::newRow("-h, among others")
      << QStringList{"--connect", "-h"} << false << 0 << "Usage: vantorel [options]\n"
      << "" << none << false << "";
  // Only the start is compared, as what follows names a commit.
  QTest::newRow("version") << QStringList{"--version"} << false << 0 << "vantorel 0.3 (commit "
                           << "" << none << false << "";
  QTest::newRow("unknown option")
      << QStringList{"--bogus"} << false << 2 << ""
      << "vantorel: Unknown option 'bogus'.\nUsage: vantorel [options]\n"
      << none << false << "";
  // The error wins over the help: nothing goes to the output, and the exit status is 2 and not 0.
  QTest::newRow("unknown beside help") << QStringList{"--help", "--bogus"} << false << 2 << ""
                                       << "vantorel: Unknown option 'bogus'.\n"
                                       << none << false << "";
  QTest::newRow("port without its name")
      << QStringList{"--port"} << false << 2 << ""
      << "vantorel: Missing value after '--port'.\nUsage: vantorel [options]\n"
      << none << false << "";
  QTest::newRow("a stray argument")
      << QStringList{"COM2"} << false << 2 << ""
      << "vantorel: Unexpected argument 'COM2'.\nUsage: vantorel [options]\n"
      << none << false << "";
}

void AppTest::commandLine() {
  QFETCH(QStringList, arguments);
  // The parser expects the program's name first, as in argv.
  arguments.prepend("vantorel");
  const app::CommandLine line = app::ParseCommandLine(arguments);
  QTEST(line.run, "run");
  QTEST(line.exitStatus, "exitStatus");
  QFETCH(QString, outputStart);
  QFETCH(QString, errorStart);
  QVERIFY2(StartsWith(line.output, outputStart), qPrintable(line.output));
  QVERIFY2(StartsWith(line.error, errorStart), qPrintable(line.error));
  QTEST(line.options.port, "port");
  QTEST(line.options.connect, "connect");
  QTEST(line.options.settingsFile, "settingsFile");
}

// The manual page names every option --help lists, so that neither is left behind.
void AppTest::everyOptionIsInTheManualPage() {
  QFile manual(VANTOREL_MANUAL);
  QVERIFY(manual.open(QIODevice::ReadOnly));
  const QString page = QString::fromUtf8(manual.readAll());
  const QString help = app::ParseCommandLine({"vantorel", "--help"}).output;
  // Finds the long options only. The manual page writes each hyphen as \-, so --log-file is looked
  // for as \-\-log\-file.
  const QRegularExpression option("--[a-z][a-z-]*");
  int options = 0;
  for (const QRegularExpressionMatch& found : option.globalMatch(help)) {
    QString roff = found.captured();
    roff.replace("-", "\\-");
    QVERIFY2(page.contains(roff), qPrintable(found.captured() + " is not in the manual page"));
    ++options;
  }
  // Without a least count the loop would pass without checking anything if the pattern stopped
  // matching the help text.
  QVERIFY(options >= 8);
  QVERIFY(help.contains("--log-file"));
}

void AppTest::commandLineTakesQtsOwnOptions() {
  // Covers a Qt option with its value as the next argument, one joined by an equals sign, and one
  // without a value. If the value "Bench 3" were not taken along with its option, it would be left
  // as a stray argument and the parse would fail.
  const app::CommandLine line =
      app::ParseCommandLine({"vantorel", "-platform", "offscreen", "-style=Fusion", "-reverse",
                             "--port", "COM2", "-qwindowtitle", "Bench 3", "--connect"});
  QVERIFY2(line.run, qPrintable(line.error));
  QCOMPARE(line.options.port, std::optional<QString>("COM2"));
  QVERIFY(line.options.connect);
  // Qt's options are not offered as the program's own.
  QVERIFY(!app::ParseCommandLine({"vantorel", "--help"}).output.contains("qwindowtitle"));
}

void AppTest::firstRunStartsAsTheWindowIsBuilt() {
  WindowOnFakes rig;
  app::Settings settings(File());
  // No port from the command line and no file yet, so every value checked below is a default.
  settings.Restore(*rig.form, std::nullopt);
  QCOMPARE(rig.form->cbComm->currentText(), "COM1");
  QCOMPARE(rig.form->PageControl1->currentWidget(), rig.form->TabSheet2);
  QCOMPARE(rig.form->pos(), QPoint(252, 113));
  QCOMPARE(rig.form->size(), QSize(535, 422));
  QVERIFY(!rig.form->TabSheet1->SentBytesShown());
  QVERIFY(!rig.form->cbReconnect->isChecked());
  QVERIFY(rig.port.opened.empty());
}

void AppTest::settingsComeBackNextRun() {
  {
    // The first run has a scope of its own, so its window and settings are gone before the second
    // begins. What the second run shows can then only have come from the file.
    WindowOnFakes rig;
    app::Settings settings(File());
    settings.Restore(*rig.form, std::nullopt);
    rig.form->cbComm->setEditText("COM3");
    rig.Connect();
    QCOMPARE(rig.form->Button2->text(), "Disconnect");
    rig.form->PageControl1->setCurrentWidget(rig.form->TabSheet1);
    rig.form->move(40, 30);
    rig.form->resize(600, 380);
    rig.form->TabSheet1->SetSentBytesShown(true);
    // In the file as soon as the program is idle, not only when it ends well.
    QCoreApplication::processEvents();
    // Read through a separate QSettings object while the first run is still going, and before Save
    // is called.
    QCOMPARE(QSettings(File(), QSettings::IniFormat).value("log/sent_bytes").toString(), "true");
    rig.form->cbReconnect->setChecked(true);
    settings.Save(*rig.form);
  }
  WindowOnFakes rig;
  app::Settings settings(File());
  settings.Restore(*rig.form, std::nullopt);
  QCOMPARE(rig.form->cbComm->currentText(), "COM3");
  QCOMPARE(rig.form->PageControl1->currentWidget(), rig.form->TabSheet1);
  QCOMPARE(rig.form->pos(), QPoint(40, 30));
  QCOMPARE(rig.form->size(), QSize(600, 380));
  QVERIFY(rig.form->TabSheet1->SentBytesShown());
  QVERIFY(rig.form->cbReconnect->isChecked());
  // The link itself must have the setting too, not just the check box that shows it.
  QVERIFY(rig.link->Reconnect());
  // The port box only names the port: nothing connects by itself.
  QVERIFY(rig.port.opened.empty());
  QCOMPARE(rig.form->Button2->text(), "Connect");
  rig.Connect();
  QCOMPARE(rig.port.opened, std::vector<std::string>{"COM3"});
}

void AppTest::theStoredPortIsTheLastThatConnected() {
  {
    WindowOnFakes rig;
    app::Settings settings(File());
    settings.Restore(*rig.form, std::nullopt);
    rig.form->cbComm->setEditText("COM2");
    rig.Connect();
    rig.form->Button2->click();  // disconnect
    // Typed and tried, but it never connected.
    rig.form->cbComm->setEditText("ttyUSB7");
    // From here on the fake port refuses to open, so the next click is an attempt that fails. The
    // button still reading "Connect" confirms that.
    rig.port.openResult = {.opened = false, .detail = {}, .reason = {}};
    rig.form->Button2->click();
    QCOMPARE(rig.form->Button2->text(), "Connect");
    // In the file as soon as the program is idle, not only when it ends well.
    QCoreApplication::processEvents();
    // Save is never called in this test, so the name was written while the window was in use. It
    // is the port that connected, not the text now in the box.
    QCOMPARE(QSettings(File(), QSettings::IniFormat).value("port").toString(), "COM2");
  }
}

void AppTest::portOnTheCommandLineWinsOverTheStoredOne() {
  // The stored name differs both from the default and from the one given below, so the check shows
  // which of the three won.
  Write("[General]\nport=COM4\n");
  WindowOnFakes rig;
  app::Settings settings(File());
  settings.Restore(*rig.form, QString("/dev/ttyACM0"));
  QCOMPARE(rig.form->cbComm->currentText(), "/dev/ttyACM0");
  // The link has the name too, as when typed.
  rig.Connect();
  QCOMPARE(rig.port.opened, std::vector<std::string>{"/dev/ttyACM0"});
}

void AppTest::nonsenseFallsBackValueByValue_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QString>("port");
  QTest::addColumn<QString>("page");
  QTest::addColumn<QPoint>("place");
  QTest::addColumn<QSize>("size");

  const QPoint start(252, 113);
  const QSize built(535, 422);
  // The control row: all four values are well formed and come through. This shows that the
  // notation is right, so a fallback in the other rows is due to the bad value.
  QTest::newRow("all sound") << QByteArray(
                                    "[General]\nport=COM2\n[window]\npage=TabSheet1\n"
                                    "place=@Point(10 20)\nsize=@Size(500 400)\n")
                             << "COM2"
                             << "TabSheet1" << QPoint(10, 20) << QSize(500, 400);
  // Only the place falls back; the sound size beside it is kept.
  QTest::newRow("place off every screen")
      << QByteArray("[window]\nplace=@Point(-30000 40000)\nsize=@Size(500 400)\n") << "COM1"
      << "TabSheet2" << start << QSize(500, 400);
  QTest::newRow("size of zero") << QByteArray("[window]\nplace=@Point(10 20)\nsize=@Size(0 0)\n")
                                << "COM1"
                                << "TabSheet2" << QPoint(10, 20) << built;
  QTest::newRow("negative size") << QByteArray("[window]\nsize=@Size(-500 400)\n") << "COM1"
                                 << "TabSheet2" << start << built;
  // A size that is too small is replaced by the built one, not raised to the smallest the window
  // allows.
  QTest::newRow("a size smaller than the window can be")
      << QByteArray("[window]\nsize=@Size(3 2)\n") << "COM1"
      << "TabSheet2" << start << built;
  // Three of these are well-formed values of the wrong type, which QSettings reads without
  // complaint; the type has to be checked for each value.
  QTest::newRow("garbage")
      << QByteArray(
             "[General]\nport=@Point(1 2)\n[window]\npage=@Size(1 1)\nplace=hello\n"
             "size=@Point(700 400)\n")
      << "COM1"
      << "TabSheet2" << start << built;
  // QSettings reads an unquoted comma as a separator, so this arrives as a list of two and not as
  // a text.
  QTest::newRow("a list for a port") << QByteArray("[General]\nport=COM2, COM3\n") << "COM1"
                                     << "TabSheet2" << start << built;
  QTest::newRow("an empty port") << QByteArray("[General]\nport=\n") << "COM1"
                                 << "TabSheet2" << start << built;
  QTest::newRow("a page that is not there") << QByteArray("[window]\npage=TabSheet9\n") << "COM1"
                                            << "TabSheet2" << start << built;
  QTest::newRow("an empty page") << QByteArray("[window]\npage=\n") << "COM1"
                                 << "TabSheet2" << start << built;
  // The length is given because the data begins with a zero byte, at which a plain C string would
  // end and leave the file empty.
  QTest::newRow("binary noise") << QByteArray("\x00\xff\xfe[[\n=\x01\x02@Size(\n", 16) << "COM1"
                                << "TabSheet2" << start << built;
}

void AppTest::nonsenseFallsBackValueByValue() {
  QFETCH(QByteArray, file);
  Write(file);
  WindowOnFakes rig;
  app::Settings settings(File());
  settings.Restore(*rig.form, std::nullopt);
  QTEST(rig.form->cbComm->currentText(), "port");
  // The page is stored by its object name, so that is what is compared.
  QTEST(rig.form->PageControl1->currentWidget()->objectName(), "page");
  QTEST(rig.form->pos(), "place");
  QTEST(rig.form->size(), "size");
}

void AppTest::unreadableSettingsStartAsTheWindowIsBuilt() {
  // A folder where the file should be: it can be neither read nor written.
  QVERIFY(QDir(scratch_->path()).mkdir("vantorel.conf"));
  WindowOnFakes rig;
  app::Settings settings(File());
  settings.Restore(*rig.form, std::nullopt);
  QCOMPARE(rig.form->cbComm->currentText(), "COM1");
  QCOMPARE(rig.form->PageControl1->currentWidget(), rig.form->TabSheet2);
  QCOMPARE(rig.form->pos(), QPoint(252, 113));
  QCOMPARE(rig.form->size(), QSize(535, 422));
  // Connecting and saving both give the settings a reason to write, and neither may fail loudly or
  // remove the folder.
  rig.Connect();
  settings.Save(*rig.form);  // fails quietly
  QVERIFY(QFileInfo(File()).isDir());
}

void AppTest::settingsOnASpecialFileAreNotKept() {
  // A twin of /dev/null where the file should be (--settings /dev/null): it reads as empty, and
  // saving through a temporary renamed over it would leave a regular file in its place, which
  // root may do even in /dev. Only root makes devices.
  if (::mknod(QFile::encodeName(File()).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    // Skipped, not failed, so that the suite can still be run as an ordinary user.
    QSKIP("making a device needs root");
  }
  {
    WindowOnFakes rig;
    app::Settings settings(File());
    settings.Restore(*rig.form, std::nullopt);
    QCOMPARE(rig.form->cbComm->currentText(), "COM1");
    QCOMPARE(rig.form->size(), QSize(535, 422));
    rig.form->cbComm->setEditText("COM3");
    rig.Connect();
    // Lets a write that waits for the program to be idle take place. The page is changed after it,
    // so that Save has something new to store as well.
    QCoreApplication::processEvents();
    rig.form->PageControl1->setCurrentWidget(rig.form->TabSheet1);
    settings.Save(*rig.form);
  }
  // Both checks are needed: the path must still exist, and what is there must not be a regular
  // file.
  QVERIFY(QFileInfo::exists(File()));
  QVERIFY2(!QFileInfo(File()).isFile(), "the device was replaced by a file");
}

// A pipe in the place of the user's own store: opened, it would wait for a writer for ever, so
// the window never came up (a test that hangs here has failed).
void AppTest::userStoreOnAPipeIsNotOpened() {
  // Kept as an optional because a variable that is unset and one that is empty must be put back
  // differently.
  const std::optional<QByteArray> home = qEnvironmentVariableIsSet("XDG_CONFIG_HOME")
                                             ? std::optional(qgetenv("XDG_CONFIG_HOME"))
                                             : std::nullopt;
  // Must come before any QSettings object for the user's store is made in this test, since the
  // variable decides where that store lies.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch_->path()));
  const QString store =
      QSettings(QStringLiteral("Vantorel"), QStringLiteral("vantorel")).fileName();
  // Guards the real store: if the variable had no effect, the pipe would be made in the user's own
  // configuration folder.
  QVERIFY2(store.startsWith(scratch_->path()), qPrintable(store));
  // Making a pipe does not create the folders above it.
  QVERIFY(QDir(scratch_->path()).mkpath(QFileInfo(store).path()));
  QCOMPARE(::mkfifo(QFile::encodeName(store).constData(), 0600), 0);
  {
    WindowOnFakes rig;
    // An empty file name stands for the user's own store, the case under test.
    app::Settings settings({});
    settings.Restore(*rig.form, std::nullopt);
    QCOMPARE(rig.form->size(), QSize(535, 422));
    settings.Save(*rig.form);
  }
  // The environment belongs to the whole process, so the tests that follow would otherwise see the
  // scratch folder too.
  if (home) {
    qputenv("XDG_CONFIG_HOME", *home);
  } else {
    qunsetenv("XDG_CONFIG_HOME");
  }
  QVERIFY2(QFileInfo(store).exists() && !QFileInfo(store).isFile(),
           "the pipe was replaced by a file");
}

void AppTest::windowOpensWhollyOnItsScreen() {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The place leaves about 100 by 50 pixels of room, and the size is larger than the screen both
  // ways. The window must therefore be made smaller and also moved to fit.
  Write(QStringLiteral("[window]\nplace=@Point(%1 %2)\nsize=@Size(%3 %4)\n")
            .arg(screen.right() - 100)
            .arg(screen.bottom() - 50)
            .arg(screen.width() * 2)
            .arg(screen.height() + 10)
            .toLatin1());
  WindowOnFakes rig;
  app::Settings settings(File());
  settings.Restore(*rig.form, std::nullopt);
  QVERIFY2(screen.contains(OuterRect(*rig.form)), qPrintable(QString("%1,%2 %3x%4")
                                                                 .arg(rig.form->x())
                                                                 .arg(rig.form->y())
                                                                 .arg(rig.form->width())
                                                                 .arg(rig.form->height())));
}

void AppTest::openingRect_data() {
  QTest::addColumn<QRect>("wanted");
  QTest::addColumn<QList<QRect>>("screens");
  QTest::addColumn<QRect>("opening");

  const QPoint start(252, 113);
  // The built size of 535 x 422 with the 8 and 34 pixels that OuterRect adds for the frame.
  const QRect designed(start, QSize(543, 456));
  const QRect full(0, 0, 1920, 1080);
  const QRect right(1920, 0, 1280, 1024);
  QTest::newRow("designed place on a full screen") << designed << QList{full} << designed;
  // 1366 x 768 at twice the scale.
  QTest::newRow("designed place on a small screen at twice the scale")
      << designed << QList{QRect(0, 0, 683, 384)} << QRect(140, 0, 543, 384);
  // Moved, not cut: 1920 - 543 = 1377.
  QTest::newRow("partly past the right edge")
      << QRect(1800, 100, 543, 456) << QList{full} << QRect(1377, 100, 543, 456);
  QTest::newRow("partly above the top")
      << QRect(100, -200, 543, 456) << QList{full} << QRect(100, 0, 543, 456);
  QTest::newRow("larger than the screen") << QRect(10, 10, 4000, 3000) << QList{full} << full;
  // Of the 543 columns, 120 are on the first screen and 423 on the second. The second wins, and
  // the left edge moves to where it begins, at 1920.
  QTest::newRow("mostly on the second screen stays there")
      << QRect(1800, 100, 543, 456) << QList{full, right} << QRect(1920, 100, 543, 456);
  // The usable area begins at 32, so the top edge moves down to there and the size is kept.
  QTest::newRow("on a screen below a panel")
      << QRect(0, 0, 543, 456) << QList{QRect(0, 32, 1920, 1048)} << QRect(0, 32, 543, 456);
  QTest::newRow("off every screen: at the start, with its size")
      << QRect(-5000, -5000, 600, 400) << QList{full, right} << QRect(start, QSize(600, 400));
  // The start, 252,113, is on neither screen. On the first, which ends at -1000, the nearest place
  // across is -1000 - 600 = -1600; 113 fits from top to bottom and is kept.
  QTest::newRow("off every screen, and the start too: on the first screen")
      << QRect(9000, 9000, 600, 400) << QList{QRect(-2000, 0, 1000, 800), QRect(5000, 0, 900, 700)}
      << QRect(-1600, 113, 600, 400);
  // With no screen to fit it to, the rectangle comes back unchanged.
  QTest::newRow("no screen known") << designed << QList<QRect>{} << designed;
}

void AppTest::openingRect() {
  QFETCH(QRect, wanted);
  QFETCH(QList<QRect>, screens);
  QTEST(app::OpeningRect(wanted, QPoint(252, 113), screens), "opening");
}

void AppTest::programAnswersWithoutADisplay_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitStatus");
  QTest::addColumn<QString>("outputStart");
  QTest::addColumn<QString>("errorStart");

  QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: vantorel [options]\n"
                        << "";
  QTest::newRow("version") << QStringList{"--version"} << 0 << "vantorel 0.3 (commit "
                           << "";
  QTest::newRow("unknown option") << QStringList{"--listen-to-me"} << 2 << ""
                                  << "vantorel: Unknown option 'listen-to-me'.\nUsage: vantorel";
}

void AppTest::programAnswersWithoutADisplay() {
  QFETCH(QStringList, arguments);
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // With none of these set, Qt finds no display and ends the process when the application object
  // is made. The answers must therefore come before that.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    environment.remove(name);
  }
  program.setProcessEnvironment(environment);
  program.start(VANTOREL_PROGRAM, arguments);
  QVERIFY(program.waitForFinished(10000));
  // Tells a proper exit from an end by a signal, for which an exit code would mean nothing.
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QTEST(program.exitCode(), "exitStatus");
  QFETCH(QString, outputStart);
  QFETCH(QString, errorStart);
  const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
  const QString error = QString::fromLocal8Bit(program.readAllStandardError());
  QVERIFY2(StartsWith(output, outputStart), qPrintable(output));
  QVERIFY2(StartsWith(error, errorStart), qPrintable(error));
}

void AppTest::commandLineListensOnlyWhenAsked() {
  QVERIFY(app::ParseCommandLine({"vantorel", "--connect", "--listen"}).options.listen);
  QVERIFY(!app::ParseCommandLine({"vantorel", "--connect"}).options.listen);
  QVERIFY(app::ParseCommandLine({"vantorel", "--help"}).output.contains("--listen"));
}

void AppTest::programRunsWithQtsOptions() {
  // Qt takes -platform and -style for itself; the program must neither refuse them nor end.
  QProcess program;
  program.start(VANTOREL_PROGRAM, {"-platform", "offscreen", "-style", "Fusion", "--settings",
                                   File(), "--port", "COM9"});
  QVERIFY(program.waitForStarted());
  // Still running after a second and a half counts as success, because a refused option would have
  // ended the program by then. The wait returns false when its time runs out.
  QVERIFY2(!program.waitForFinished(1500), program.readAllStandardError().constData());
  program.kill();
  program.waitForFinished();
}

void AppTest::programConnectsAtStartOnlyWhenAsked_data() {
  QTest::addColumn<bool>("connect");
  QTest::newRow("--connect") << true;
  QTest::newRow("without") << false;
}

void AppTest::programConnectsAtStartOnlyWhenAsked() {
  QFETCH(bool, connect);
  sim::Settings quiet;
  // Without the scenario the box's inputs stay as they are, so nothing but the program's own
  // connecting matters here.
  quiet.scenario = false;
  sim::Box box(quiet);
  QStringList arguments{"-platform", "offscreen", "--settings",
                        File(),      "--port",    QString::fromStdString(box.Observe().path)};
  if (connect) {
    arguments << "--connect";
  }
  QProcess program;
  program.start(VANTOREL_PROGRAM, arguments);
  QVERIFY(program.waitForStarted());

  // In the row without --connect this has to run out its three seconds: only then has the program
  // had time to connect and not done so.
  const bool greeted = box.WaitUntil([](const sim::Snapshot& s) { return s.awake && s.portHeld; },
                                     std::chrono::seconds(3));
  // Ended before the comparisons, which return from the test at once when they fail.
  program.kill();
  program.waitForFinished();
  QCOMPARE(greeted, connect);
  // Exactly one greeting: the program must not greet the box twice while it connects.
  QCOMPARE(box.Observe().counters.greetings, std::uint64_t{connect ? 1u : 0u});
}

void AppTest::programListensWithItsOutputClosed() {
  // `vantorel --listen | true`: nobody reads the line that names the socket.
  int ends[2];
  QCOMPARE(pipe(ends), 0);
  // With its only reading end closed, a write to the pipe fails at once and raises SIGPIPE. This
  // happens before the program starts, so its first line already meets a closed output.
  close(ends[0]);
  // The duplicate is made in the child, after QProcess has set up its own output pipe, and
  // replaces it there.
  ListeningProgram program(scratch_->path(), File(),
                           [write = ends[1]] { dup2(write, STDOUT_FILENO); });
  close(ends[1]);
  QVERIFY2(program.Listening(), program.Process().readAllStandardError().constData());
  QVERIFY2(!program.Process().waitForFinished(1000),
           qPrintable(QString("ended by signal %1").arg(program.Process().exitCode())));
  QLocalSocket client;
  client.connectToServer(program.Socket());
  QVERIFY(client.waitForConnected(5000));
  client.write("{\"op\":\"state\",\"id\":1}\n");
  QVERIFY(FirstLine(client).startsWith("{\"id\":1,\"ok\":true"));
}

void AppTest::programListensThroughRunningOutOfDescriptors() {
  ListeningProgram program(scratch_->path(), File(), [] {
    // The hard limit is lowered as well, so the program cannot raise the soft one again. It
    // applies to the child alone; the test itself needs more descriptors than this for its
    // clients.
    const rlimit few{.rlim_cur = 64, .rlim_max = 64};
    setrlimit(RLIMIT_NOFILE, &few);
  });
  QVERIFY2(program.Listening(), program.Process().readAllStandardError().constData());

  // More clients than the program has descriptors: each is served or told why not. Each sends
  // its request at once and then reads: one turned away may be closed before its request went
  // out, and its line is still there to read.
  constexpr std::size_t kClients = 80;
  std::vector<int> clients;
  // A failing check returns from the middle of the test, and this closes the clients all the same.
  // It refers to the list and does not copy it: the test empties the list when it closes the
  // clients itself, so no number is closed twice.
  const struct Closer {
    std::vector<int>& fds;
    ~Closer() {
      for (const int fd : fds) {
        ::close(fd);
      }
    }
  } closer{clients};
  for (std::size_t i = 0; i < kClients; ++i) {
    // Stored before it is checked; closing a -1 afterwards does no harm.
    clients.push_back(SendStateRequest(program.Socket()));
    QVERIFY2(clients.back() >= 0, qPrintable(QString::number(i)));
  }
  std::vector<QByteArray> received(kClients);
  QVERIFY(support::RunUntil([&] {
    bool all = true;
    for (std::size_t i = 0; i < kClients; ++i) {
      // The read stands before `all` on purpose: the other way round, the first client without a
      // whole line would keep those after it from being read in that round.
      all = ReadOn(clients[i], received[i]) && all;
    }
    return all;
  }));
  std::size_t served = 0;
  for (const QByteArray& line : received) {
    if (line.startsWith("{\"ok\":true")) {
      ++served;
    } else {
      // The line must match in full, so a client that got anything other than its state or this
      // reason fails the test.
      QCOMPARE(line, QByteArray("{\"event\":\"closed\",\"reason\":\"the program has no file "
                                "descriptor left for another client\"}\n"));
    }
  }
  // Both outcomes must occur. With all 80 served the limit was never reached, and with none served
  // the program was of no use under it.
  QVERIFY2(served > 0 && served < kClients, qPrintable(QString::number(served)));

  // Once they have left, the socket is still there, and a new client is served as soon as the
  // program has seen them go; until then one may still be told why not.
  for (const int fd : std::exchange(clients, {})) {
    ::close(fd);
  }
  QVERIFY(QFileInfo(program.Socket()).exists());
  QByteArray line;
  // Each try makes a new connection, because a client that was turned away gets no second answer
  // on the old one.
  QVERIFY2(support::RunUntil([&] {
             const int next = SendStateRequest(program.Socket());
             // The read below blocks, so it needs a limit of its own; otherwise a program that
             // does not answer would hang the test.
             const timeval wait{.tv_sec = 5, .tv_usec = 0};
             (void)::setsockopt(next, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
             line.clear();
             ReadOn(next, line, 0);
             ::close(next);
             return line.startsWith("{\"ok\":true");
           }),
           line.constData());
  QCOMPARE(program.Process().state(), QProcess::Running);
}

void AppTest::signalEndsAsClosingTheWindowDoes_data() {
  QTest::addColumn<int>("number");
  // The name as the program is expected to print it on its standard error.
  QTest::addColumn<QString>("name");
  QTest::newRow("SIGTERM") << SIGTERM << "SIGTERM";
  QTest::newRow("SIGINT") << SIGINT << "SIGINT";
  QTest::newRow("SIGHUP") << SIGHUP << "SIGHUP";
}

// The program itself on a simulated box, recording, with an output on and its automation socket
// open: a signal to end switches the output off and lets go of the port, finishes the file with
// a whole row, keeps the settings and removes the socket, as closing the window does.
void AppTest::signalEndsAsClosingTheWindowDoes() {
  QFETCH(int, number);
  QFETCH(QString, name);
  sim::Box box;  // the scenario moves the inputs, so that each frame is a row
  const QString recording = scratch_->filePath("run.csv");
  const QString logFile = scratch_->filePath("log.txt");
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Puts the automation socket into the scratch folder, away from that of a program the user may
  // have running.
  environment.insert("XDG_RUNTIME_DIR", scratch_->path());
  program.setProcessEnvironment(environment);
  // As a terminal would send them: a signal the test runner ignores must not be ignored there.
  program.setChildProcessModifier([] {
    for (const int each : {SIGTERM, SIGINT, SIGHUP}) {
      ::signal(each, SIG_DFL);
    }
  });
  const QString port = QString::fromStdString(box.Observe().path);
  program.start(VANTOREL_PROGRAM,
                {"-platform", "offscreen", "--settings", File(), "--port", port, "--connect",
                 "--listen", "--record", recording, "--log-file", logFile});
  QVERIFY(program.waitForStarted());
  QVERIFY(program.waitForReadyRead(10000));
  // The first line of output is the path of the socket. It is printed for scripts, so the test
  // takes it from there and does not build it from the process number.
  const QString socketPath = QString::fromLocal8Bit(program.readLine()).trimmed();
  QVERIFY2(QFileInfo::exists(socketPath), qPrintable(socketPath));

  QVERIFY(box.WaitUntil([](const sim::Snapshot& s) { return s.awake && s.portHeld; },
                        std::chrono::seconds(5)));
  QLocalSocket script;
  script.connectToServer(socketPath);
  QVERIFY(script.waitForConnected(5000));
  // Outputs are numbered from 1 in a request and from 0 in the box's state, so output 2 is
  // outputs[1] below.
  script.write("{\"op\": \"output\", \"n\": 2, \"on\": true}\n");
  QVERIFY(script.waitForBytesWritten(5000));
  QVERIFY(script.waitForReadyRead(5000));
  QCOMPARE(script.readLine(), QByteArray("{\"ok\":true}\n"));
  // The reply alone does not show that the command reached the box. Waiting for it makes sure
  // there is an output on for the signal to switch off.
  QVERIFY(box.WaitUntil([](const sim::Snapshot& s) { return s.outputs[1].on; },
                        std::chrono::seconds(5)));
  const auto rowsInFile = [&recording] {
    // Counts line ends and takes one off for the header. A file that is not there yet counts as 0
    // and an empty one as -1, both below the five rows waited for.
    QFile file(recording);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count("\r\n") - 1 : 0;
  };
  QTRY_VERIFY_WITH_TIMEOUT(rowsInFile() >= 5, 10000);

  ::kill(static_cast<pid_t>(program.processId()), number);
  QVERIFY(program.waitForFinished(10000));
  // A program that left the signal to its default action would be reported as crashed here, so
  // this shows that it was caught.
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 0);
  QVERIFY(program.readAllStandardError().contains(
      (name + ": ending as when the window is closed").toLocal8Bit()));

  // Asked of the box and not of the program, which has already ended: this is what the device was
  // left with.
  QVERIFY(box.WaitUntil([](const sim::Snapshot& s) { return !s.portHeld && !s.outputs[1].on; },
                        std::chrono::seconds(3)));
  QFile file(recording);
  QVERIFY(file.open(QIODevice::ReadOnly));
  // A row cut off in the middle would lack its line end. Reading the file back below then shows
  // that each row is whole in itself.
  QVERIFY(file.readAll().endsWith("\r\n"));
  const record::Reading reading = record::ReadRecordingFile(recording.toStdString());
  QCOMPARE(QString::fromStdString(reading.error), QString());
  QVERIFY(reading.rows.size() >= 5);
  // The log file got the lines up to the end: the recording's last line, then its own.
  QFile log(logFile);
  QVERIFY(log.open(QIODevice::ReadOnly));
  // The text ends with a line end, so the split leaves an empty last element. That is why the last
  // real line is one from the end.
  const QList<QByteArray> lines = log.readAll().split('\n');
  QVERIFY(lines.size() > 4);
  // What stands before the first tab is left out of the comparison.
  QCOMPARE(lines[0].mid(lines[0].indexOf('\t') + 1), "Logging to " + logFile.toUtf8());
  QVERIFY(lines.back().isEmpty());
  const auto text = [&lines](qsizetype fromEnd) {
    // Counted from the empty last element: of 10 elements, text(1) is lines[8], the last line
    // written, and text(2) the one before it.
    const QByteArray& line = lines[lines.size() - 1 - fromEnd];
    return line.mid(line.indexOf('\t') + 1);
  };
  QVERIFY2(text(2).startsWith("Recording stopped: "), text(2));
  QCOMPARE(text(1), "Stopped logging to " + logFile.toUtf8());
  // Opened only after the program has ended, so it reads what was finally left in the file.
  const QSettings stored(File(), QSettings::IniFormat);
  QCOMPARE(stored.value("window/page").toString(), QString("TabSheet2"));
  QVERIFY(stored.contains("window/size"));
  // The port came from the command line, and it is stored because it did connect.
  QCOMPARE(stored.value("port").toString(), port);
  QVERIFY2(!QFileInfo::exists(socketPath), "the automation socket was left behind");
}

// Supplies main with a QApplication, which the widgets in these tests need. The include after it
// brings in the meta-object code, as the class with Q_OBJECT is defined in a source file and not
// in a header.
QTEST_MAIN(AppTest)
#include "AppTest.moc"
