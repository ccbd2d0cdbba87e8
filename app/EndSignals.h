// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// SIGTERM, SIGINT and SIGHUP end the program the way closing its window does, so that the outputs
// go off, the recording is finished and the settings are kept. The handler only writes a byte to
// a pipe; the message loop reads it and ends the program from its own thread. The first signal
// puts the default action back, so that a second one ends the program at once, as it would have
// without this.
//
// A signal that was ignored when the program started stays ignored: `nohup` and a shell that runs
// the program in the background of a script mean it to be.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace app {

class EndSignals : public QObject {
 public:
  // `end` runs on the thread of the message loop, once, at the first signal.
  explicit EndSignals(std::function<void()> end);
  // The default actions again, before the pipe is closed.
  ~EndSignals() override;
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

 private:
  void Received();

  std::function<void()> end_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace app
