// SPDX-License-Identifier: GPL-3.0-or-later
// The program: the application object, the one window, the message loop.

#include <QApplication>

#include "app/Program.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  app::Program program;
  program.Form1.show();
  return QApplication::exec();
}
