// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The lines on their way to the automation clients, between the window's thread, which makes
// them, and the connections thread (AutomationConnections.h), which holds what a client has not
// read yet.
//
// While nothing waits for a client, the window's thread writes its lines itself: waking the
// connections thread for every frame cost about as much again as all of the clients' own reading.
// The first line its connection does not take whole, and every line after it, is handed over
// instead, until the connections thread has sent all it holds for that client; a client's lines
// go out in the order they were made, whichever thread writes them. The window's thread writes to
// a descriptor of its own for each client, so that no line goes to a connection the connections
// thread has closed meanwhile, or to whatever was given that number since. Where no such
// descriptor can be had (on Windows, or with few descriptors left), every line is handed over.

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace app {

class AutomationOutbox {
 public:
  // Lines handed over for one client, in order; the first `sent` bytes of the first are out.
  struct Handed {
    std::vector<QByteArray> lines;
    std::size_t sent = 0;
  };

  AutomationOutbox() = default;
  AutomationOutbox(const AutomationOutbox&) = delete;
  AutomationOutbox& operator=(const AutomationOutbox&) = delete;
  ~AutomationOutbox();

  // The window's thread: `lines` for `client`, in one write when nothing waits for it, the rest
  // handed over. True when the connections thread is to be told to Take them: once, until it has.
  bool Send(int client, const std::vector<QByteArray>& lines);

  // The connections thread. A client is served, over `descriptor`, from now on.
  void Open(int client, std::intptr_t descriptor);
  // What was handed over for `client`; the window's thread writes nothing to it from now on.
  Handed Take(int client);
  // Nothing waits for `client` any more: the window's thread writes to it itself again, unless
  // more has been handed over meanwhile, which a Take will come for.
  void Drained(int client);
  // `client` is being closed, or is gone: nothing more is written or handed over for it. Returns
  // what was handed over and not taken.
  Handed Forget(int client);

 private:
  struct Entry {
    std::intptr_t writer = -1;
    bool direct = false;  // the window's thread writes to it: nothing waits for it anywhere
    bool told = false;    // the connections thread is to Take what was handed over
    Handed handed;
  };

  std::mutex mutex_;
  std::map<int, Entry> entries_;
};

}  // namespace app
