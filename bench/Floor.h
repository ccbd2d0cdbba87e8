// SPDX-License-Identifier: GPL-3.0-or-later
/* What the two floors share: the terminal opened as the program opens its port (raw, 9600 8N1,
 * non-blocking, reads that return at once) and this process's CPU time. Plain C, so that the
 * floors stay as bare as a reader can be. */
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

enum { kFrameSize = 19 };

static double Seconds(struct timeval t) {
  return (double)t.tv_sec + (double)t.tv_usec / 1e6;
}

static double CpuSeconds(void) {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

static int OpenRaw(const char* path) {
  const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  struct termios settings;
  if (fd < 0 || tcgetattr(fd, &settings) != 0) {
    return -1;
  }
  cfmakeraw(&settings);
  settings.c_cflag |= CREAD | CLOCAL;
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (cfsetspeed(&settings, B9600) != 0 || tcsetattr(fd, TCSANOW, &settings) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}
