// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's command line. It is read before the application object exists, so that --help,
// --version and a mistyped option answer without a display; Qt's own options (-platform and the
// like) are let through for the application object to take.

#include <QString>
#include <QStringList>
#include <optional>

namespace app {

struct Options {
  std::optional<QString> port;  // none: the port that last connected, else the window's own

  bool connect = false;  // connect once the window is shown, as a click of Connect would
  bool listen = false;   // open the automation socket beside the window
  QString settingsFile;  // empty: the user's own settings store
  QString recordFile;    // empty: no recording at the start
  QString logFile;       // empty: the log is written to no file at the start
};

struct CommandLine {
  bool run = false;  // false: print `output` and `error`, then end with `exitStatus`
  int exitStatus = 0;
  QString output;  // for standard output
  QString error;   // for standard error
  Options options;
};

// `arguments` as the program was started, the program's own name first.
CommandLine ParseCommandLine(const QStringList& arguments);

// "vantorel 0.3 (commit ...)": the version and the commit the program was built from.
QString VersionText();

}  // namespace app
