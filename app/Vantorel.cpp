// SPDX-License-Identifier: GPL-3.0-or-later
// The program: the command line, the application object, the one window with its settings, the
// message loop.

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "app/CommandLine.h"
#include "app/Program.h"
#include "app/Settings.h"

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

  QApplication application(argc, argv);
  app::Program program;
  app::Settings settings(line.options.settingsFile);
  settings.Restore(program.Form1, line.options.port);
  program.Form1.show();
  if (line.options.connect) {
    // Queued behind the window's first paint, then the same road as a click.
    QTimer::singleShot(0, program.Form1.Button2, &QPushButton::click);
  }
  const int status = QApplication::exec();
  settings.Save(program.Form1);
  return status;
}
