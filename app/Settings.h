// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings kept between runs: the port that last connected, the window's place and size,
// the page shown, whether the log shows the bytes sent and whether the link reconnects by itself.
// Each value that is missing, unreadable or makes no sense is left at the window's own start, so a
// first run starts as the window is built.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace window {
class TForm1;
}

namespace app {

// `window` (an outer rectangle) moved, and where it is larger shrunk, so that it lies wholly
// within `screen`.
QRect FitOnScreen(const QRect& window, const QRect& screen);

// Where the window opens, as its outer rectangle: `wanted` on the one of `screens` (their
// available areas) that holds most of it. A rectangle on no screen at all opens at `start`
// instead, with its size, on the screen that holds most of that, or else on the first screen.
QRect OpeningRect(const QRect& wanted, const QPoint& start, const QList<QRect>& screens);

class Settings {
 public:
  // `file` empty: the user's own store (on Linux ~/.config/Vantorel/vantorel.conf). Where a
  // device (/dev/null), a pipe or a socket stands in the file's place, nothing is read or kept.
  explicit Settings(const QString& file);
  ~Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // Before the window is shown: the port box on `port` when given, else on the port that last
  // connected; the stored page and Reconnect box; the stored place and size, wholly on the screen
  // that holds the window; the log's "Show sent bytes". From now on each port that connects, and
  // each change of "Show sent bytes", is written as soon as the program is idle.
  void Restore(window::TForm1& form, const std::optional<QString>& port);
  // As the program ends: the window's place, size, page and Reconnect box.
  void Save(const window::TForm1& form);

 private:
  std::unique_ptr<QSettings> store_;
};

}  // namespace app
