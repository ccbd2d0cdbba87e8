// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The command line of vantorel-boxsim.

#include <optional>
#include <string>
#include <vector>

#include "sim/BoxCore.h"
#include "sim/Replay.h"

namespace sim {

struct Options {
  Settings box;
  std::optional<std::string> link;
  std::optional<ReplayRequest> replay;
  bool announce = true;
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line was good
};

// `args` without the program's name.
ParsedOptions ParseOptions(const std::vector<std::string>& args);

std::string HelpText();

}  // namespace sim
