// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/LinkTexts.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <array>
#include <map>
#include <optional>

namespace window {

namespace {

// The link's texts, as device/LD70909.h and platform/OpenHints.h (and the POSIX port's
// permission hints) write them, with their variable parts as %1, %2.
constexpr std::array kTexts = {
    QT_TRANSLATE_NOOP("Link", "Could not open serial port"),
    QT_TRANSLATE_NOOP("Link", "No contact with the Lego Brick"),
    QT_TRANSLATE_NOOP("Link", "Send error"),
    QT_TRANSLATE_NOOP("Link", "Checksum error"),
    QT_TRANSLATE_NOOP("Link", "Synch error"),
    QT_TRANSLATE_NOOP("Link", "Stopped!"),
    QT_TRANSLATE_NOOP("Link",
                      "%1 is in use by another program; close that program and connect "
                      "again."),
    QT_TRANSLATE_NOOP("Link", "No port is named: type one or pick one from the list."),
    QT_TRANSLATE_NOOP("Link", "There is no port %1. Check that the USB adapter is plugged in."),
    QT_TRANSLATE_NOOP("Link", "There is no port %1."),
    QT_TRANSLATE_NOOP("Link", "The port name is too long for the system: %1 bytes."),
    QT_TRANSLATE_NOOP("Link", "A port name cannot hold a NUL character."),
    QT_TRANSLATE_NOOP("Link", "%1 is a folder, not a serial port."),
    QT_TRANSLATE_NOOP("Link", "%1 is a regular file, not a serial port."),
    QT_TRANSLATE_NOOP("Link", "%1 is a pipe, not a serial port."),
    QT_TRANSLATE_NOOP("Link", "%1 is a socket, not a serial port."),
    QT_TRANSLATE_NOOP("Link", "%1 is not a serial port."),
    QT_TRANSLATE_NOOP("Link",
                      "No permission to open %1: add your user to the group %2, which owns "
                      "the port (sudo usermod -aG %2 $USER), then log in again."),
    QT_TRANSLATE_NOOP("Link",
                      "No permission to open %1: only its owner, %2, may open it; ask the "
                      "administrator to grant you access (for a USB adapter, a udev "
                      "rule)."),
};

const QRegularExpression kPlaceholder(QStringLiteral("%(\\d)"));

// The text with each %N replaced by parts[N-1] in one pass, so that a part holding "%2" (a port
// may be named so) stays as it is.
QString Fill(const QString& text, const QStringList& parts) {
  QString filled;
  qsizetype from = 0;
  for (const QRegularExpressionMatch& match : kPlaceholder.globalMatch(text)) {
    filled += text.mid(from, match.capturedStart() - from);
    const qsizetype part = match.captured(1).toInt() - 1;
    filled += part >= 0 && part < parts.size() ? parts[part] : match.captured();
    from = match.capturedEnd();
  }
  return filled + text.mid(from);
}

// The parts of `text` that stand for the placeholders of `pattern`, or nothing when it does not
// match. A placeholder met again must stand for the same part.
std::optional<QStringList> Parts(const QString& pattern, const QString& text) {
  QString expression = QStringLiteral("\\A");
  std::map<int, int> groups;  // placeholder number -> capture group
  qsizetype from = 0;
  for (const QRegularExpressionMatch& match : kPlaceholder.globalMatch(pattern)) {
    expression += QRegularExpression::escape(pattern.mid(from, match.capturedStart() - from));
    const int number = match.captured(1).toInt();
    if (const auto seen = groups.find(number); seen != groups.end()) {
      expression += QStringLiteral("\\%1").arg(seen->second);
    } else {
      const int group = static_cast<int>(groups.size()) + 1;
      groups[number] = group;
      expression += QStringLiteral("(.*)");
    }
    from = match.capturedEnd();
  }
  expression += QRegularExpression::escape(pattern.mid(from)) + QStringLiteral("\\z");
  const QRegularExpressionMatch match =
      QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption).match(text);
  if (!match.hasMatch()) {
    return std::nullopt;
  }
  QStringList parts;
  for (const auto& [number, group] : groups) {
    while (parts.size() < number - 1) {
      parts << QString();
    }
    parts << match.captured(group);
  }
  return parts;
}

}  // namespace

QString LinkText(const std::string& english) {
  QString text = QString::fromStdString(english);
  for (const char* pattern : kTexts) {
    if (const auto parts = Parts(QString::fromLatin1(pattern), text)) {
      return Fill(QCoreApplication::translate("Link", pattern), *parts);
    }
  }
  return text;
}

}  // namespace window
