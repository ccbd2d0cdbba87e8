// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The automation socket's protocol: JSON lines, one request per line from the client, one reply
// per request, and event lines for what the client subscribed to. Plain C++: the server reads and
// writes these lines, the window does the work.
//
//   request  {"op": "output", "n": 3, "on": true, "id": 7}
//   reply    {"id": 7, "ok": true}      or      {"id": 7, "ok": false, "error": "..."}
//   event    {"event": "frame", "stop": false, "inputs": [{"on": false, "value": 0, ...}, ...]}
//
// "id" is optional, any JSON value, and comes back unchanged in the reply, so that a client can
// tell its replies from the events around them. Outputs and inputs are numbered 1..8 as the
// window shows them; "level" is the power slider's position 0..7.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "device/FrameInputs.h"
#include "device/LD70909.h"

namespace automation {

// Longer request lines are refused and the connection is closed: a client that sends no line end
// must not make the program hold its bytes without bound.
inline constexpr std::size_t kMaxRequestLine = 64 * 1024;
inline constexpr int kOutputs = 8;
inline constexpr int kMaxLevel = 7;

struct Events {
  bool frame = false;
  bool link = false;
  bool log = false;
  bool operator==(const Events&) const = default;
};

struct StateRequest {
  bool operator==(const StateRequest&) const = default;
};
struct SubscribeRequest {
  Events events;  // replaces what the client heard before; none at all stops the events
  bool operator==(const SubscribeRequest&) const = default;
};
struct OutputRequest {
  int n = 1;  // 1..8
  bool on = false;
  bool operator==(const OutputRequest&) const = default;
};
struct PowerRequest {
  int n = 1;
  int level = 0;  // 0..7
  bool operator==(const PowerRequest&) const = default;
};
struct DirectionRequest {
  int n = 1;
  device::TLDDirection dir = device::dirRight;
  bool operator==(const DirectionRequest&) const = default;
};
struct SendRequest {
  device::ByteString bytes;  // parsed as the raw command entry parses its text
  bool operator==(const SendRequest&) const = default;
};
struct ConnectRequest {
  bool hasPort = false;  // without a port: the one in the port box
  std::string port;
  bool operator==(const ConnectRequest&) const = default;
};
struct DisconnectRequest {
  bool operator==(const DisconnectRequest&) const = default;
};
struct AllOffRequest {
  bool operator==(const AllOffRequest&) const = default;
};

using Request =
    std::variant<StateRequest, SubscribeRequest, OutputRequest, PowerRequest, DirectionRequest,
                 SendRequest, ConnectRequest, DisconnectRequest, AllOffRequest>;

struct Parsed {
  // The request's "id" as JSON text, ready to be written back; empty when it had none (or the
  // line was not a JSON object at all).
  std::string id;
  std::variant<Request, std::string> request;  // the request, or why it was refused
  bool Ok() const { return request.index() == 0; }
};

// One request line, without its line end (a trailing '\r' is allowed). The line's length is the
// server's business: see kMaxRequestLine.
Parsed ParseRequest(std::string_view line);

// The line is blank: skipped without a reply.
bool IsBlank(std::string_view line);

// What the window shows, as the replies and events carry it: the inputs are the frame the In/Out
// page was given.
using Input = device::Input;
using Inputs = device::FrameInputs;
struct Output {
  bool on = false;
  int level = kMaxLevel;
  device::TLDDirection dir = device::dirRight;
};
struct State {
  bool connected = false;
  std::string port;  // UTF-8
  Inputs in;
  std::array<Output, kOutputs> outputs{};
};

// Every writer returns one line, ending in '\n'. `id` is Parsed::id.
std::string OkReply(const std::string& id);
std::string ErrorReply(const std::string& id, std::string_view message);  // message in UTF-8
std::string StateReply(const std::string& id, const State& state);
std::string FrameEvent(const Inputs& inputs);
std::string LinkEvent(bool connected, std::string_view port);
// The link's log lines are bytes, each one character (Latin-1), as the log list shows them.
std::string LogEvent(std::string_view latin1Line);
// The last line a client gets before the server closes its connection.
std::string ClosedEvent(std::string_view reason);

}  // namespace automation
