// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the receive path on one core: judging a full frame, and whole poll ticks that each take
// one new frame from a box that never stops sending, with a log handler assigned as the window
// has it. The second also counts heap allocations per accepted frame once running; the dump
// line's text should be the only one.

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "device/LD70909.h"
#include "device/Protocol.h"
#include "device/SensorFrame.h"
#include "tests/fakes/Fakes.h"

namespace {

std::atomic<std::size_t> allocationCount{0};

}  // namespace

// Every heap allocation of the program goes through here, so the benchmark can count them. None
// of these is inlined: GCC would otherwise see malloc and free paired with new and delete, and
// warn of a mismatch.
[[gnu::noinline]] void* operator new(std::size_t size) {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using device::FrameBuffer;
using device::protocol::kFrameSize;

constexpr std::size_t kDistinctFrames = 256;

// Valid frames, each different from the one before it in its records and often in its status.
std::vector<FrameBuffer> DistinctFrames() {
  std::vector<FrameBuffer> frames(kDistinctFrames);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    std::array<std::uint8_t, kFrameSize> bytes{};
    bytes[0] = (i % 3 == 0) ? device::protocol::kStopButtonBit : std::uint8_t{0};
    unsigned sum = bytes[0];
    for (std::size_t k = 2; k < device::protocol::kChecksumOffset; ++k) {
      bytes[k] = static_cast<std::uint8_t>(i * 7 + k * 13);
      sum += bytes[k];
    }
    bytes[device::protocol::kChecksumOffset] = static_cast<std::uint8_t>(0xFF - sum % 256);
    for (const std::uint8_t b : bytes) {
      frames[i].Push(b);
    }
  }
  return frames;
}

void EvaluateDistinctFrames(benchmark::State& state) {
  const std::vector<FrameBuffer> frames = DistinctFrames();
  std::size_t i = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        device::EvaluateFrame(frames[i % kDistinctFrames], frames[(i - 1) % kDistinctFrames]));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EvaluateDistinctFrames);

// Answers the greeting with "$$$", then plays two different frames in turn for ever, as fast as
// it is read. A plain ring of bytes, so that the port costs next to nothing.
class EndlessBox : public device::SerialPort {
 public:
  EndlessBox(const FrameBuffer& first, const FrameBuffer& second) {
    for (std::size_t i = 0; i < kFrameSize; ++i) {
      ring_[i] = first[i];
      ring_[kFrameSize + i] = second[i];
    }
  }

  OpenResult Open(const std::string&) override {
    return {.opened = true, .detail = {}, .reason = {}};
  }
  bool ReadSettings() override { return true; }
  bool ApplyLineSettings() override { return true; }
  bool ApplyTimeouts() override { return true; }
  std::size_t Read(std::span<std::uint8_t> into, std::uint32_t) override {
    if (answerMarks_ < device::protocol::kAnswerMarks && !into.empty()) {
      into[0] = device::protocol::kAnswerMark;
      ++answerMarks_;
      return 1;
    }
    for (std::uint8_t& byte : into) {
      byte = ring_[next_];
      next_ = next_ + 1 == ring_.size() ? 0 : next_ + 1;
    }
    return into.size();
  }
  std::size_t Write(std::span<const std::uint8_t> bytes) override { return bytes.size(); }
  void Close() override {}

 private:
  std::array<std::uint8_t, 2 * kFrameSize> ring_{};
  std::size_t next_ = 0;
  int answerMarks_ = 0;
};

void PollTickEndlessFrames(benchmark::State& state) {
  const std::vector<FrameBuffer> frames = DistinctFrames();
  EndlessBox box(frames[0], frames[1]);
  fakes::FakeClock clock;
  fakes::FakeTimers timers(clock);
  device::TLDInterface link(device::Seams{box, clock, timers});
  std::size_t loggedChars = 0;
  std::size_t accepted = 0;
  link.OnLog = [&loggedChars](const std::string& line) { loggedChars += line.size(); };
  link.OnData = [&accepted] { ++accepted; };
  link.Connect();
  if (!link.Connected()) {
    state.SkipWithError("the handshake failed");
    return;
  }

  // The clock stands still, so the watchdog never fires. The first ticks are left out of the
  // count: steady state is what is measured.
  fakes::FakeTimer& poll = timers.Poll();
  for (int i = 0; i < 100; ++i) {
    poll.Fire();
  }
  const std::size_t acceptedBefore = accepted;
  const std::size_t allocationsBefore = allocationCount.load();
  for (auto _ : state) {
    poll.Fire();
  }
  const std::size_t allocations = allocationCount.load() - allocationsBefore;
  const std::size_t frameCount = accepted - acceptedBefore;
  benchmark::DoNotOptimize(loggedChars);

  if (frameCount != static_cast<std::size_t>(state.iterations())) {
    state.SkipWithError("a tick did not accept exactly one frame");
    return;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(frameCount));
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(frameCount);
}
BENCHMARK(PollTickEndlessFrames);

}  // namespace

BENCHMARK_MAIN();
