// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/Options.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <string_view>

namespace sim {

namespace {

// A whole number in [0, max], nothing else in the text.
std::optional<long long> WholeNumber(std::string_view text, long long max) {
  // Wide enough that 4294967296, one past the largest seed, is read as itself and then refused by
  // max instead of wrapping round. from_chars accepts a minus sign, hence the check below 0, but
  // neither a plus sign nor leading blanks.
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || stop != end || value < 0 || value > max) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> Decimal(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars also reads "inf" and "nan". NaN has to be stopped here, because the callers test
  // with < and >, which are both false for it and would let it through.
  if (text.empty() || error != std::errc{} || stop != end || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Seconds, possibly with a fraction, as milliseconds; at most a day.
std::optional<Millis> Seconds(std::string_view text) {
  const auto seconds = Decimal(text);
  if (!seconds || *seconds < 0 || *seconds > 86400) {
    return std::nullopt;
  }
  // Rounded to the nearest millisecond: "2.5" gives 2500 and "0.0004" gives 0, so a caller that
  // needs a positive time must test the result.
  return Millis(std::llround(*seconds * 1000));
}

std::optional<double> Rate(std::string_view text) {
  const auto rate = Decimal(text);
  if (!rate || *rate < 0 || *rate > 1) {
    return std::nullopt;
  }
  return rate;
}

// Both ends are allowed, and a lower end above 0 keeps out a standstill and negative speeds.
// HelpText gives the same two numbers as plain text, so a change here needs one there.
constexpr double kMinSpeed = 0.01;
constexpr double kMaxSpeed = 1000;

// --speed and --loop may come before --replay.
ReplayRequest& ReplayOf(Options& options) {
  // Created only when absent, so that "--speed 2 --replay a.csv" keeps the 2 when the path
  // arrives. Until then the path is empty, which ParseOptions looks for at the end.
  if (!options.replay) {
    options.replay.emplace();
  }
  return *options.replay;
}

// Each option that takes a value: what the value must be, and where it goes.
using Setter = std::function<bool(std::string_view, Options&)>;

// Each setter stores a value and returns whether the text was good. After a bad one a fallback
// such as 0 may stay in the options, so they count only when ParseOptions reports no error. The
// table is built on the first call and shared from then on; std::less<> lets find take a
// string_view without making a std::string.
const std::map<std::string, Setter, std::less<>>& ValueOptions() {
  static const std::map<std::string, Setter, std::less<>> options = {
      {"--link",
       [](std::string_view value, Options& o) {
         o.link = std::string(value);
         return !value.empty();
       }},
      {"--sleep-after",
       [](std::string_view value, Options& o) {
         const auto after = Seconds(value);
         o.box.sleepAfter = after.value_or(Millis(0));
         // Tested after rounding, so 0.0004 seconds, which becomes 0 ms, is refused like 0 itself.
         // --silence-after and --hangup-after do accept 0.
         return after && after->count() > 0;
       }},
      {"--late-answer",
       [](std::string_view value, Options& o) {
         // The same limit of 60 seconds as in the console's late command.
         const auto ms = WholeNumber(value, 60'000);
         o.box.faults.answerDelay = Millis(ms.value_or(0));
         return ms.has_value();
       }},
      {"--silence-after",
       [](std::string_view value, Options& o) {
         o.box.silenceAfter = Seconds(value);
         return o.box.silenceAfter.has_value();
       }},
      {"--hangup-after",
       [](std::string_view value, Options& o) {
         o.box.hangUpAfter = Seconds(value);
         return o.box.hangUpAfter.has_value();
       }},
      {"--stray-rate",
       [](std::string_view value, Options& o) {
         const auto rate = Rate(value);
         o.box.faults.strayRate = rate.value_or(0);
         return rate.has_value();
       }},
      {"--bad-checksum-rate",
       [](std::string_view value, Options& o) {
         const auto rate = Rate(value);
         o.box.faults.badChecksumRate = rate.value_or(0);
         return rate.has_value();
       }},
      {"--replay",
       [](std::string_view value, Options& o) {
         ReplayOf(o).path = std::string(value);
         // Refused at once, so an empty path at the end of the parsing can only mean that --replay
         // was not given.
         return !value.empty();
       }},
      {"--speed",
       [](std::string_view value, Options& o) {
         const auto speed = Decimal(value);
         ReplayOf(o).speed = speed.value_or(0);
         return speed && *speed >= kMinSpeed && *speed <= kMaxSpeed;
       }},
      {"--seed",
       [](std::string_view value, Options& o) {
         // The limit is the largest 32-bit value, so the cast below loses nothing.
         const auto seed = WholeNumber(value, 0xFFFF'FFFF);
         o.box.seed = static_cast<std::uint32_t>(seed.value_or(0));
         return seed.has_value();
       }},
  };
  return options;
}

// Kept apart from the options with a value, so that ParseOptions can refuse "--loop=1" and does
// not take the next argument for a flag's value.
const std::map<std::string, std::function<void(Options&)>, std::less<>>& FlagOptions() {
  static const std::map<std::string, std::function<void(Options&)>, std::less<>> flags = {
      {"--help", [](Options& o) { o.help = true; }},
      {"-h", [](Options& o) { o.help = true; }},
      {"--version", [](Options& o) { o.version = true; }},
      {"--no-announce", [](Options& o) { o.announce = false; }},
      {"--manual", [](Options& o) { o.box.scenario = false; }},
      {"--no-answer", [](Options& o) { o.box.faults.noAnswer = true; }},
      {"--loop", [](Options& o) { ReplayOf(o).loop = true; }},
  };
  return flags;
}

}  // namespace

// Goes through the arguments from left to right and looks each name up among the flags first, then
// among the options with a value. The first mistake ends the parsing, with error set and the
// options only partly filled. A repeated option overwrites its earlier value, and --help does not
// stop the parsing, so a mistake after it is still reported.
ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::optional<std::string_view> value;
    // Splits at the first "=", so "--link=a=b" gives the value "a=b". Only names with two dashes
    // are split; "-h=1" is looked up whole and is unknown. The views point into args, which
    // outlives them.
    if (const auto equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
    }
    if (const auto flag = FlagOptions().find(arg); flag != FlagOptions().end()) {
      if (value) {
        parsed.error = std::string(arg) + " takes no value";
        return parsed;
      }
      flag->second(parsed.options);
      continue;
    }
    const auto option = ValueOptions().find(arg);
    if (option == ValueOptions().end()) {
      parsed.error = "unknown option " + std::string(arg);
      return parsed;
    }
    if (!value) {
      if (i + 1 == args.size()) {
        parsed.error = std::string(arg) + " needs a value";
        return parsed;
      }
      // Stepping i here keeps the value from being read as an option of its own: for "--seed 7" at
      // i = 0 it takes args[1], and the loop goes on at 2.
      value = args[++i];
    }
    if (!option->second(*value, parsed.options)) {
      parsed.error = "bad value for " + std::string(arg) + ": \"" + std::string(*value) + "\"";
      return parsed;
    }
  }
  // Can be judged only after the last argument, since --replay may follow --speed or --loop.
  if (parsed.options.replay && parsed.options.replay->path.empty()) {
    parsed.error = "--speed and --loop need --replay";
  }
  return parsed;
}

// The text starts right behind the opening parenthesis, so no blank line comes first, and it
// brings its own newline at the end. A closing parenthesis directly followed by a double quote
// would end the literal, so the text must not contain that pair. Limits and defaults are written
// out by hand and have to follow the code.
std::string HelpText() {
  return R"(Usage: vantorel-boxsim [OPTION]...
Plays the Lego Control Box on a pseudo-terminal, for Vantorel without the box and for its tests.

It prints the port to open ("Port: /dev/pts/N"), waits for the program's 34-byte greeting,
answers it with three "$" and then sends a 19-byte sensor frame every 19.8 ms, the pace of the
real line at 9600 baud. It reads the program's output commands and keep-alive bytes and shows the
eight outputs on one status line. With no byte from the program for a few seconds it falls asleep
and waits for the greeting again, as the real box does without its keep-alive.

Unless told otherwise, a built-in scenario moves the inputs: a touch sensor on In1, a rotation
sensor turning both ways on In2, a light value drifting over 0..1023 on In3, and the stop button
pressed now and then; frames that change nothing repeat the one before.

The port:
  --link PATH             also make PATH a symbolic link to the port (removed on exit); an
                          existing link there is replaced, any other file is refused
  --no-announce           do not list the port for Vantorel's port box; by default a link
                          "boxsim" (or "boxsim-2", ...) is placed in $XDG_RUNTIME_DIR/vantorel-ports
                          (or /tmp/vantorel-ports-UID) while the simulator runs
  --manual                no scenario: the inputs change only when told (see Commands)
  --sleep-after SECONDS   fall asleep after this long without a byte (default 4)

Playing a recording back (a CSV file that Vantorel recorded):
  --replay FILE           send the recording's rows as the box's frames, with their timing,
                          in place of the scenario: values, on-flags, stop button and rotation,
                          the angles as steps from 0, so that a program just started shows the
                          recorded angles; the file is read as it plays. Only a regular file
                          is taken; one that does not start as a recording is refused with its
                          line number, and nothing is sent; a bad row further on ends the
                          playback there, with its line number; "scenario off" holds the playback
  --speed X               play X times as fast (0.01..1000, default 1); rows never come closer
                          than one frame time
  --loop                  start over after the last row; otherwise the last row's values stay;
                          either way the console says each time the recording has been played

Faults:
  --no-answer             never answer the greeting
  --late-answer MS        answer the greeting MS milliseconds late (the program waits 200 ms
                          per attempt, five attempts)
  --silence-after SECONDS stop sending anything, SECONDS after the first answer
  --hangup-after SECONDS  close the pseudo-terminal like a pulled adapter, SECONDS after the first
                          answer; "resume" opens a fresh one, maybe under another
                          path (the links follow it)
  --stray-rate R          chance per frame (0..1) of a stray byte ahead of it
  --bad-checksum-rate R   chance per frame (0..1) of a wrong checksum
  --seed N                seed of the random choices of the faults (default 1)

  -h, --help              show this text
  --version               show the version and the commit

Commands, one per line on standard input (outputs and inputs are numbered 1..8):
  in N VALUE     input N reads VALUE (0..1023); 184..187 is what the box sends for "on"
  on N, off N    input N's on-flag (a pressed touch sensor)
  turn N STEPS   turn input N's rotation sensor by STEPS (negative: down), at most 3 per frame
  press, release the stop button
  scenario on|off
  silent         stop sending anything; "resume" ends it
  hangup         close the pseudo-terminal like a pulled adapter; "resume" opens a fresh one
  resume         answer again
  answer on|off  answer greetings or not
  late MS        answer greetings MS milliseconds late (0: at once)
  stray R        chance per frame of a stray byte
  badsum R       chance per frame of a wrong checksum
  help           list the commands
  quit           end the simulator
On a terminal the line can be edited and Up brings back the commands typed before; Ctrl+D ends
the simulator as quit does. At the end of any other standard input (a pipe, a file) the simulator
goes on serving until it is stopped (Ctrl+C, SIGTERM).

Exit status: 0 when stopped, 1 when the port, its link or the recording cannot be had, 2 for a
bad command line.
)";
}

}  // namespace sim
