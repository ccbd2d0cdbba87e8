// SPDX-License-Identifier: GPL-3.0-or-later
/* The floor of reading on readiness: opens a terminal as the program opens its port (raw, 9600
 * 8N1, non-blocking, reads that return at once), then sleeps in poll() until the terminal is
 * readable or the silence deadline (1001 ms after the last bytes) has passed, reads at most one
 * frame's 19 bytes on each wake-up, and does nothing else. A wake-up that finds the terminal
 * readable but empty (hung up) stops listening, as the program does. Whatever CPU time the
 * program spends beyond this is its own.
 *
 *   ready_floor PATH SECONDS
 *
 * Prints one line, "CPU_SECONDS WALL_SECONDS BYTES WAKEUPS", counted over the reading alone. */

#define _GNU_SOURCE
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "bench/Floor.h"

static const double kDeadlineSeconds = 1.001;

static double Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc != 3 || atof(argv[2]) <= 0) {
    fprintf(stderr, "usage: ready_floor PATH SECONDS\n");
    return 2;
  }
  const int fd = OpenRaw(argv[1]);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  const double seconds = atof(argv[2]);
  unsigned char buffer[kFrameSize];
  long long bytes = 0;
  long long wakeups = 0;
  int listening = 1;

  const double start = Now();
  const double cpuStart = CpuSeconds();
  double lastBytes = start;
  double now = start;
  while (now - start < seconds) {
    double wait = lastBytes + kDeadlineSeconds - now;
    if (wait > start + seconds - now) {
      wait = start + seconds - now;
    }
    struct pollfd ready = {.fd = listening ? fd : -1, .events = POLLIN, .revents = 0};
    const int polled = poll(&ready, 1, wait > 0 ? (int)(wait * 1000) + 1 : 0);
    const ssize_t count = read(fd, buffer, sizeof buffer);
    ++wakeups;
    now = Now();
    if (count > 0) {
      bytes += count;
      lastBytes = now;
    } else if (polled > 0) {
      listening = 0;
    } else {
      lastBytes = now; /* the deadline: the program would end the link, the floor waits on */
    }
  }

  printf("%.6f %.6f %lld %lld\n", CpuSeconds() - cpuStart, now - start, bytes, wakeups);
  close(fd);
  return 0;
}
