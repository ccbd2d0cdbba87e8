// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <array>

#include "vantorel/Version.h"

namespace app {

namespace {

// Turns the argument list into a CommandLine that says whether to run, and with which options, or
// what to print before ending. The program's own options and Qt's are registered with one parser,
// which then reads the whole list. The outcome is settled in a fixed order: a usage error first,
// then help, then the version, and only then a run. Nothing is printed here and the program is not
// ended; both are left to the caller.
constexpr int kUsageError = 2;

// Options that the application object takes for itself (QGuiApplication, QApplication and the X
// platform). They are accepted here so that the parse does not refuse them, and left in the
// arguments for the application object.
constexpr std::array kQtOptionsWithValue = {"platform",
                                            "platformpluginpath",
                                            "platformtheme",
                                            "plugin",
                                            "qwindowgeometry",
                                            "qwindowicon",
                                            "qwindowtitle",
                                            "session",
                                            "display",
                                            "geometry",
                                            "title",
                                            "icon",
                                            "name",
                                            "style",
                                            "stylesheet",
                                            "qmljsdebugger",
                                            "dialogs",
                                            "fontengine"};
constexpr std::array kQtFlags = {"reverse", "widgetcount", "testability",
                                 "nograb",  "dograb",      "sync"};

// Works on its own copy, so the option can be built in the call. The parser still accepts a hidden
// option, but the help text lists only the program's own.
QCommandLineOption Hidden(QCommandLineOption option) {
  option.setFlags(QCommandLineOption::HiddenFromHelp);
  return option;
}

}  // namespace

QString VersionText() {
  // Both values go in through one call, so a percent sequence inside the first is not mistaken for
  // the place of the second.
  return QStringLiteral("vantorel %1 (commit %2)")
      .arg(QLatin1String(vantorel::kVersion), QLatin1String(vantorel::kCommit));
}

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  // Qt's own options are written with one dash, so every option is read as a whole word.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(
      QStringLiteral("Drives the Lego Control Box on a serial port.\n"
                     "Qt's own options (-platform NAME, -style NAME and the like) work as in any "
                     "Qt program."));
  // Not Qt's help and version options: they need the application object, which needs a display.
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help and end."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Show the version and the commit, and end."));
  const QCommandLineOption port(QStringLiteral("port"),
                                QStringLiteral("Start with the port box on NAME (COM1, ttyUSB0, "
                                               "a path) instead of the port that last connected."),
                                QStringLiteral("NAME"));
  const QCommandLineOption connect(QStringLiteral("connect"),
                                   QStringLiteral("Connect once the window is shown."));
  const QCommandLineOption listen(
      QStringLiteral("listen"),
      QStringLiteral("Open the automation socket, through which your scripts drive the window "
                     "(JSON lines; its path is printed on standard output)."));
  const QCommandLineOption settings(
      QStringLiteral("settings"),
      QStringLiteral("Keep the settings (last port, window place and size, page) in FILE "
                     "instead of the user's own store."),
      QStringLiteral("FILE"));
  const QCommandLineOption record(
      QStringLiteral("record"),
      QStringLiteral("Record the inputs to FILE (CSV) from the start, as Record on the Plot page "
                     "does."),
      QStringLiteral("FILE"));
  const QCommandLineOption logFile(
      QStringLiteral("log-file"),
      QStringLiteral("Append every line of the log to FILE as it arrives, with its date and time, "
                     "as \"Log to file\" in the log's menu does."),
      QStringLiteral("FILE"));
  parser.addOptions({help, version, port, connect, listen, settings, record, logFile});
  // The value name makes the parser take the next argument along: in `-platform offscreen`, the
  // second word would otherwise count as positional and be refused below. The empty braces are the
  // description, which a hidden option does not need.
  for (const char* name : kQtOptionsWithValue) {
    parser.addOption(Hidden({QString::fromLatin1(name), {}, QStringLiteral("value")}));
  }
  // No value name here: the word after `-reverse` is read as an argument of its own.
  for (const char* name : kQtFlags) {
    parser.addOption(Hidden({QString::fromLatin1(name), {}}));
  }

  // Qt names the program in the usage line after the application object, which may not exist.
  QString usage = parser.helpText();
  // Only the first line, up to the line break, is replaced; the description and the option list
  // after it stay as Qt wrote them.
  usage.replace(0, usage.indexOf(QLatin1Char('\n')), QStringLiteral("Usage: vantorel [options]"));

  // Starts as "do not run, status 0", so the early returns for help and version need only fill in
  // the output.
  CommandLine line;
  // A parse can succeed and still leave positional arguments, which this program has no use for.
  // For `vantorel ttyUSB0` the parser has no error text, so the message names 'ttyUSB0' itself.
  // With an empty error text the list cannot be empty, which constFirst relies on.
  if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
    const QString problem = parser.errorText().isEmpty()
                                ? QStringLiteral("Unexpected argument '%1'.")
                                      .arg(parser.positionalArguments().constFirst())
                                : parser.errorText();
    line.exitStatus = kUsageError;
    line.error = QStringLiteral("vantorel: %1\n").arg(problem) + usage;
    return line;
  }
  // Comes after the error check, so `--help` beside a mistyped option still ends with status 2;
  // given together with `--version`, help wins.
  if (parser.isSet(help)) {
    line.output = usage;
    return line;
  }
  if (parser.isSet(version)) {
    line.output = VersionText() + QLatin1Char('\n');
    return line;
  }
  line.run = true;
  // Set only when the option was given, so that an absent port stays distinct from an empty one,
  // as in `--port=`.
  if (parser.isSet(port)) {
    line.options.port = parser.value(port);
  }
  line.options.connect = parser.isSet(connect);
  line.options.listen = parser.isSet(listen);
  // An option that was not given yields an empty string, which is what Options takes as "none" for
  // these three files, so no isSet is needed.
  line.options.settingsFile = parser.value(settings);
  line.options.recordFile = parser.value(record);
  line.options.logFile = parser.value(logFile);
  return line;
}

}  // namespace app
