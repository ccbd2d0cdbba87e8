// SPDX-License-Identifier: GPL-3.0-or-later
// The program: the command line, the application object, the one window with its settings, the
// message loop; with --listen, the automation socket beside the window. A signal to end closes
// the window, so the program ends as it does then.

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "app/AutomationServer.h"
#include "app/CommandLine.h"
#ifndef _WIN32
#include "app/EndSignals.h"
#endif
#include "app/Program.h"
#include "app/Settings.h"
#include "window/Diagnostics.h"

namespace {

// Clicks a button once the window has been painted for the first time: the handshake holds the
// thread for up to a second, and a window not yet painted would stay blank for all that time.
class ClickOncePainted : public QObject {
 public:
  ClickOncePainted(QWidget* window, QPushButton* button) : QObject(window), button_(button) {
    window->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      // Queued behind the rest of the paint, then the same road as a click.
      QTimer::singleShot(0, button_, &QPushButton::click);
    }
    return false;
  }

 private:
  QPushButton* button_;
};

}  // namespace

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) {
    arguments << QString::fromLocal8Bit(argv[i]);
  }
  const app::CommandLine line = app::ParseCommandLine(arguments);
  if (!line.run) {
    std::fputs(line.output.toLocal8Bit().constData(), stdout);
    std::fputs(line.error.toLocal8Bit().constData(), stderr);
    return line.exitStatus;
  }

#ifndef _WIN32
  // Past a file size limit (ulimit -f) a recording's write fails with EFBIG, which stops the
  // recording and says why, instead of the signal ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // A closed standard output (`vantorel --listen | true`) makes printing the socket's path fail
  // with EPIPE, which is no reason to end: the connection bar names the path too.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  app::PrepareDisplay();
  QApplication application(argc, argv);
  app::Program program;
  app::Settings settings(line.options.settingsFile);
  settings.Restore(program.Form1, line.options.port);
  // After the window, so that it goes first: the window's last events find no server.
  std::unique_ptr<app::AutomationServer> automation;
  if (line.options.listen) {
    automation = std::make_unique<app::AutomationServer>(program.Form1);
    if (const std::string why = automation->Listen(); !why.empty()) {
      qCCritical(window::Diagnostics, "cannot open the automation socket: %s", why.c_str());
      return 1;
    }
    // One line, the socket's path alone, for a script that starts the program to read. Nobody
    // may be reading (a closed pipe): the write's failure is left unreported on purpose.
    if (std::printf("%s\n", automation->Where().toLocal8Bit().constData()) < 0 ||
        std::fflush(stdout) != 0) {
      std::clearerr(stdout);
    }
    program.Form1.ShowAutomationEndpoint(automation->Where());
  }
  if (line.options.connect) {
    new ClickOncePainted(&program.Form1, program.Form1.Button2);
  }
  // Before the window is shown and connects, so that the file holds the session from its start.
  if (!line.options.logFile.isEmpty()) {
    program.Form1.StartLogFile(line.options.logFile);
  }
  program.Form1.show();
  if (!line.options.recordFile.isEmpty()) {
    program.Form1.StartRecording(line.options.recordFile);
  }
#ifndef _WIN32
  // From here on the window stands, and closing it ends the program in order.
  const app::EndSignals endSignals(&QApplication::closeAllWindows);
#endif
  const int status = QApplication::exec();
  settings.Save(program.Form1);
  return status;
}
