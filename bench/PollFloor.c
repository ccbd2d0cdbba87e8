// SPDX-License-Identifier: GPL-3.0-or-later
/* The floor of a 1 ms poll: opens a terminal as the program opens its port (raw, 9600 8N1,
 * non-blocking, reads that return at once), then wakes every millisecond on an absolute deadline
 * and reads what has arrived, at most one frame's 19 bytes, and does nothing else. Whatever CPU
 * time the program spends beyond this is its own.
 *
 *   poll_floor PATH SECONDS
 *
 * Prints one line, "CPU_SECONDS WALL_SECONDS BYTES WAKEUPS", counted over the polling alone. */

#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "bench/Floor.h"

static const long kTickNs = 1000000;

static double Since(const struct timespec* start, const struct timespec* now) {
  return (double)(now->tv_sec - start->tv_sec) + (double)(now->tv_nsec - start->tv_nsec) / 1e9;
}

int main(int argc, char** argv) {
  if (argc != 3 || atof(argv[2]) <= 0) {
    fprintf(stderr, "usage: poll_floor PATH SECONDS\n");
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

  struct timespec start;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const double cpuStart = CpuSeconds();
  struct timespec deadline = start;
  do {
    deadline.tv_nsec += kTickNs;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_nsec -= 1000000000L;
      ++deadline.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, NULL);
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count > 0) {
      bytes += count;
    }
    ++wakeups;
    clock_gettime(CLOCK_MONOTONIC, &now);
    /* Behind by more than a tick (the machine was busy): go on from now rather than spin
     * through the missed deadlines, as a timer of an event loop does. */
    if (Since(&deadline, &now) > 1e-3) {
      deadline = now;
    }
  } while (Since(&start, &now) < seconds);

  printf("%.6f %.6f %lld %lld\n", CpuSeconds() - cpuStart, Since(&start, &now), bytes, wakeups);
  close(fd);
  return 0;
}
