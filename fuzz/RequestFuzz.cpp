// SPDX-License-Identifier: GPL-3.0-or-later
// The automation socket's request parser on arbitrary lines. Whatever the line, the parser gives a
// request whose numbers are in range or a reason; the reply written for it, and a log line made of
// the same bytes, are each one line of valid JSON.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "automation/Protocol.h"
#include "fuzz/FuzzCheck.h"

namespace {

using fuzz::Check;
using nlohmann::json;

void CheckOneLine(const std::string& line) {
  Check(!line.empty() && line.back() == '\n', "a written line ends with its line end");
  Check(line.find('\n') == line.size() - 1, "a written line holds no other line end");
  Check(json::accept(line), "a written line is valid JSON");
}

void CheckRequest(const automation::Request& request) {
  const auto output = [](int n) { Check(n >= 1 && n <= 8, "n in 1..8"); };
  std::visit(
      [&](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, automation::OutputRequest>) {
          output(r.n);
        } else if constexpr (std::is_same_v<T, automation::PowerRequest>) {
          output(r.n);
          Check(r.level >= 0 && r.level <= 7, "level in 0..7");
        } else if constexpr (std::is_same_v<T, automation::DirectionRequest>) {
          output(r.n);
          Check(r.dir == device::dirLeft || r.dir == device::dirRight, "a direction");
        }
      },
      request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const automation::Parsed parsed = automation::ParseRequest(line);
  if (!parsed.id.empty()) {
    Check(json::accept(parsed.id), "the id is JSON");
  }
  if (parsed.Ok()) {
    CheckRequest(std::get<automation::Request>(parsed.request));
    CheckOneLine(automation::OkReply(parsed.id));
  } else {
    const auto& why = std::get<std::string>(parsed.request);
    Check(!why.empty(), "a refusal says why");
    CheckOneLine(automation::ErrorReply(parsed.id, why));
  }
  const std::string log = automation::LogEvent(line);
  CheckOneLine(log);
  const json event = json::parse(log);
  const auto text = event.at("line").get<std::string>();
  std::size_t characters = 0;
  for (const char c : text) {
    characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  }
  Check(characters == size, "each byte of a log line is one character");
  return 0;
}
