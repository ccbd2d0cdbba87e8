// SPDX-License-Identifier: GPL-3.0-or-later
// The program: the application object, the one window, the message loop; with --listen, the
// automation socket beside the window.

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <string>

#include "app/AutomationServer.h"
#include "app/Program.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  app::Program program;
  // After the window, so that it goes first: the window's last events find no server.
  std::unique_ptr<app::AutomationServer> automation;
  if (QApplication::arguments().contains(QStringLiteral("--listen"))) {
    automation = std::make_unique<app::AutomationServer>(program.Form1);
    if (const std::string why = automation->Listen(); !why.empty()) {
      std::fprintf(stderr, "vantorel: cannot open the automation socket: %s\n", why.c_str());
      return 1;
    }
    // One line, the socket's path alone, for a script that starts the program to read.
    std::printf("%s\n", automation->Where().toLocal8Bit().constData());
    std::fflush(stdout);
    program.Form1.ShowAutomationEndpoint(automation->Where());
  }
  program.Form1.show();
  return QApplication::exec();
}
