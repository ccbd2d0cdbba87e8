// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A client of a Unix socket in plain system calls, which reads and writes only when the test says
// so; a Qt socket would also drop what it was sent on a failed write.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

namespace support {

// Connected to the socket at `path`; -1 if it cannot be.
inline int ConnectUnix(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (client >= 0 &&
      ::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(client);
    return -1;
  }
  return client;
}

}  // namespace support
