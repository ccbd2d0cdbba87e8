// SPDX-License-Identifier: GPL-3.0-or-later
#include "automation/Protocol.h"

#include <algorithm>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "device/HexEntry.h"

namespace automation {

namespace {

using nlohmann::json;

// Turns one line of JSON into a typed request or a refusal in words, and builds the reply and
// event lines that go back. ParseRequest checks the line as a whole and takes out the id, then
// hands the object to ParseOp, which picks the op, refuses stray fields and checks the rest.
// Refusals travel as the string alternative of a variant, so a caller tells the two apart by
// index. The writers join their lines by hand in a fixed field order and pass free text through
// Quote. Nothing is kept between calls.
constexpr char kMustBeObject[] = "a request is a JSON object, such as {\"op\": \"state\"}";

// The result includes the surrounding quotation marks. A line end within the text is escaped, so
// it cannot split the one-line message in two.
std::string Quote(std::string_view utf8) {
  // Text that is not UTF-8 (never the case for what this program writes) would throw; a
  // replacement character keeps the line valid instead.
  return json(utf8).dump(-1, ' ', false, json::error_handler_t::replace);
}

// The fields an op allows besides "op" and "id"; any other is refused, so that a misspelt field
// is not silently ignored.
std::string UnknownField(const json& request, const std::string& op,
                         std::initializer_list<std::string_view> allowed) {
  // nlohmann's default object is sorted by name, so of several unknown fields the alphabetically
  // first is named, whatever their order in the line.
  for (const auto& [key, value] : request.items()) {
    if (key == "op" || key == "id" ||
        std::find(allowed.begin(), allowed.end(), key) != allowed.end()) {
      continue;
    }
    return "unknown field " + Quote(key) + " for op " + Quote(op);
  }
  return {};
}

// An integer in `low`..`high`, or why not. 3.0 is not an integer here.
std::variant<int, std::string> Integer(const json& request, const char* name, int low, int high) {
  const std::string why = "\"" + std::string(name) + "\" must be an integer from " +
                          std::to_string(low) + " to " + std::to_string(high);
  const auto field = request.find(name);
  // An integer too large for 64 bits is parsed as a floating-point number, so it is refused here
  // too.
  if (field == request.end() || !field->is_number_integer()) {
    return why;
  }
  // Compared as the type nlohmann holds it in, so that a huge number cannot wrap into range.
  if (field->is_number_unsigned()) {
    const auto value = field->get<std::uint64_t>();
    // The casts need bounds that are not negative, as the callers' 1..8 and 0..7 are; a negative
    // `low` would become huge and refuse every value.
    if (value > static_cast<std::uint64_t>(high) || value < static_cast<std::uint64_t>(low)) {
      return why;
    }
    return static_cast<int>(value);
  }
  // The parser holds an integer without a minus sign as unsigned, so only one written with it,
  // such as -1, gets this far.
  const auto value = field->get<std::int64_t>();
  if (value < low || value > high) {
    return why;
  }
  return static_cast<int>(value);
}

// Each branch looks for unknown fields first and then checks its own fields one by one. The first
// fault ends the parse, so a refusal names a single fault even if there are more.
std::variant<Request, std::string> ParseOp(const json& request, const std::string& op) {
  const auto unknown = [&](std::initializer_list<std::string_view> allowed) {
    return UnknownField(request, op, allowed);
  };
  const auto output = [&]() -> std::variant<int, std::string> {
    return Integer(request, "n", 1, kOutputs);
  };

  if (op == "state" || op == "disconnect" || op == "all_off") {
    // Ops without fields check as well: {"op": "all_off", "n": 3} is refused instead of switching
    // off more than the client meant.
    if (std::string why = unknown({}); !why.empty()) {
      return why;
    }
    if (op == "state") {
      return StateRequest{};
    }
    if (op == "disconnect") {
      return DisconnectRequest{};
    }
    return AllOffRequest{};
  }
  if (op == "subscribe") {
    if (std::string why = unknown({"events"}); !why.empty()) {
      return why;
    }
    constexpr char kEvents[] =
        "\"events\" must be a list of event names: \"frame\", \"link\", \"log\"";
    const auto events = request.find("events");
    // The list itself is required, but it may be empty: the loop then sets no flag and the request
    // asks for no events.
    if (events == request.end() || !events->is_array()) {
      return std::string(kEvents);
    }
    SubscribeRequest subscribe;
    // An element that is not a string equals none of the names and is refused like a wrong name. A
    // name given twice just sets its flag again.
    for (const json& name : *events) {
      if (name == "frame") {
        subscribe.events.frame = true;
      } else if (name == "link") {
        subscribe.events.link = true;
      } else if (name == "log") {
        subscribe.events.log = true;
      } else {
        return std::string(kEvents);
      }
    }
    return subscribe;
  }
  if (op == "output") {
    if (std::string why = unknown({"n", "on"}); !why.empty()) {
      return why;
    }
    const auto n = output();
    // Index 0 holds the number and index 1 the refusal, which is passed on as it is.
    if (n.index() != 0) {
      return std::get<1>(n);
    }
    const auto on = request.find("on");
    // Only JSON's true and false pass; 1 or "true" is refused.
    if (on == request.end() || !on->is_boolean()) {
      return std::string("\"on\" must be true or false");
    }
    return OutputRequest{.n = std::get<0>(n), .on = on->get<bool>()};
  }
  if (op == "power") {
    if (std::string why = unknown({"n", "level"}); !why.empty()) {
      return why;
    }
    const auto n = output();
    if (n.index() != 0) {
      return std::get<1>(n);
    }
    const auto level = Integer(request, "level", 0, kMaxLevel);
    if (level.index() != 0) {
      return std::get<1>(level);
    }
    return PowerRequest{.n = std::get<0>(n), .level = std::get<0>(level)};
  }
  if (op == "direction") {
    if (std::string why = unknown({"n", "dir"}); !why.empty()) {
      return why;
    }
    const auto n = output();
    if (n.index() != 0) {
      return std::get<1>(n);
    }
    const auto dir = request.find("dir");
    // The type is tested before the value, and case counts: "l" is refused. After this check,
    // whatever is not "L" below must be "R".
    if (dir == request.end() || !dir->is_string() || (*dir != "L" && *dir != "R")) {
      return std::string("\"dir\" must be \"L\" or \"R\"");
    }
    return DirectionRequest{.n = std::get<0>(n),
                            .dir = *dir == "L" ? device::dirLeft : device::dirRight};
  }
  if (op == "send") {
    if (std::string why = unknown({"hex"}); !why.empty()) {
      return why;
    }
    const auto hex = request.find("hex");
    if (hex == request.end() || !hex->is_string()) {
      return std::string("\"hex\" must be a string of hex digits, such as \"91 ff\"");
    }
    // get_ref reads the string in place and throws on any other type, so the is_string check has
    // to come first.
    auto bytes = device::ParseHexEntry(hex->get_ref<const std::string&>());
    if (!bytes) {
      return std::string("\"hex\" holds an odd number of hex digits; nothing was sent");
    }
    return SendRequest{.bytes = std::move(*bytes)};
  }
  if (op == "connect") {
    if (std::string why = unknown({"port"}); !why.empty()) {
      return why;
    }
    const auto port = request.find("port");
    // A missing port leaves hasPort false, whereas "port": "" sets it with an empty name; null is
    // refused as not being a string.
    if (port == request.end()) {
      return ConnectRequest{};
    }
    if (!port->is_string()) {
      return std::string("\"port\" must be a string");
    }
    return ConnectRequest{.hasPort = true, .port = port->get<std::string>()};
  }
  return "unknown op " + Quote(op) +
         "; the ops are state, subscribe, output, power, direction, send, connect, disconnect, "
         "all_off";
}

// Writes the fields without braces around them, so that the state reply and the frame event can
// each set them among their own.
void AppendInputs(std::string& line, const Inputs& in) {
  line += "\"stop\":";
  line += in.stop ? "true" : "false";
  line += ",\"inputs\":[";
  for (std::size_t i = 0; i < in.inputs.size(); ++i) {
    const Input& input = in.inputs[i];
    line += i == 0 ? "{\"on\":" : ",{\"on\":";
    line += input.on ? "true" : "false";
    line += ",\"value\":" + std::to_string(input.value);
    line += ",\"angle\":" + std::to_string(input.angle) + "}";
  }
  line += "]";
}

// `rest` is the fields without braces. `id` is already JSON text and goes in unquoted: id 7 with
// "ok":true gives {"id":7,"ok":true}. An id of "" arrives as its two quotation marks, so it is not
// taken for a missing one.
std::string Reply(const std::string& id, std::string_view rest) {
  std::string line = "{";
  if (!id.empty()) {
    line += "\"id\":" + id + ",";
  }
  line += rest;
  line += "}\n";
  return line;
}

}  // namespace

// An empty line counts as blank, since all_of holds for an empty range.
bool IsBlank(std::string_view line) {
  return std::all_of(line.begin(), line.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

Parsed ParseRequest(std::string_view line) {
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  Parsed parsed;
  json request;
  // The parser keeps the last of two equal names in one object without a word, so a request
  // could read as one thing and do another: {"op": "state", "op": "disconnect"} disconnects.
  std::vector<std::set<std::string>> names;  // of each object open at this point of the line
  std::string twice;
  const json::parser_callback_t noNameTwice = [&](int, json::parse_event_t event, json& element) {
    if (event == json::parse_event_t::object_start) {
      // Each open object gets its own set, so a name may recur at another depth: {"id": {"op": 1},
      // "op": "state"} is accepted.
      names.emplace_back();
    } else if (event == json::parse_event_t::object_end) {
      names.pop_back();
    } else if (event == json::parse_event_t::key && twice.empty() &&
               !names.back().insert(element.get<std::string>()).second) {
      twice = element.get<std::string>();
    }
    // True keeps the element; the callback only watches and drops nothing from the result.
    return true;
  };
  try {
    request = json::parse(line, noNameTwice);
  } catch (const json::parse_error& error) {
    parsed.request = "malformed JSON at byte " + std::to_string(error.byte);
    return parsed;
  } catch (const json::out_of_range&) {
    // The one other failure of the parser: a number beyond what a double holds.
    parsed.request = std::string("malformed JSON: a number out of range");
    return parsed;
  }
  if (!twice.empty()) {
    parsed.request = "field " + Quote(twice) + " given twice";
    return parsed;
  }
  if (!request.is_object()) {
    parsed.request = std::string(kMustBeObject);
    return parsed;
  }
  // Read before the op is checked, so that a refusal for a bad op or field still carries the id.
  // The refusals above leave it empty.
  if (const auto id = request.find("id"); id != request.end()) {
    parsed.id = id->dump(-1, ' ', false, json::error_handler_t::replace);
  }
  const auto op = request.find("op");
  if (op == request.end() || !op->is_string()) {
    parsed.request = std::string("\"op\" must be a string naming what to do, such as \"state\"");
    return parsed;
  }
  parsed.request = ParseOp(request, op->get<std::string>());
  return parsed;
}

std::string OkReply(const std::string& id) {
  return Reply(id, "\"ok\":true");
}

std::string ErrorReply(const std::string& id, std::string_view message) {
  return Reply(id, "\"ok\":false,\"error\":" + Quote(message));
}

std::string StateReply(const std::string& id, const State& state) {
  std::string rest = "\"ok\":true,\"connected\":";
  rest += state.connected ? "true" : "false";
  rest += ",\"port\":" + Quote(state.port) + ",";
  AppendInputs(rest, state.in);
  rest += ",\"outputs\":[";
  for (std::size_t i = 0; i < state.outputs.size(); ++i) {
    const Output& output = state.outputs[i];
    rest += i == 0 ? "{\"on\":" : ",{\"on\":";
    rest += output.on ? "true" : "false";
    rest += ",\"level\":" + std::to_string(output.level);
    // Any direction other than dirLeft is written as "R".
    rest += output.dir == device::dirLeft ? ",\"dir\":\"L\"}" : ",\"dir\":\"R\"}";
  }
  rest += "]";
  return Reply(id, rest);
}

std::string FrameEvent(const Inputs& inputs) {
  std::string line = "{\"event\":\"frame\",";
  AppendInputs(line, inputs);
  line += "}\n";
  return line;
}

std::string LinkEvent(bool connected, std::string_view port) {
  return std::string("{\"event\":\"link\",\"connected\":") + (connected ? "true" : "false") +
         ",\"port\":" + Quote(port) + "}\n";
}

// Widens Latin-1 to UTF-8, as Quote would otherwise replace each byte from 0x80 up. Such a byte
// becomes two: 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
std::string LogEvent(std::string_view latin1Line) {
  std::string utf8;
  utf8.reserve(latin1Line.size());
  for (const char c : latin1Line) {
    // Where char is signed, 0xE9 would be negative and pass the test below as ASCII.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return "{\"event\":\"log\",\"line\":" + Quote(utf8) + "}\n";
}

std::string ClosedEvent(std::string_view reason) {
  return "{\"event\":\"closed\",\"reason\":" + Quote(reason) + "}\n";
}

}  // namespace automation
