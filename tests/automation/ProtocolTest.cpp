// SPDX-License-Identifier: GPL-3.0-or-later
// The automation protocol's request parser and line writers. Expected lines are written out by
// hand from the protocol's description, never produced by the code under test.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/Protocol.h"
#include "tests/support/RowName.h"

namespace automation {
namespace {

using support::PrintTo;

// Runs request lines through ParseRequest and compares whole results, then calls the line writers
// and compares the exact bytes they give. A parsed request holds either a Request or the text of
// an error, and beside it the request's id as JSON text. Accepted lines and refused lines have a
// table each, and both tables check the id, since a refusal has to name its request too. The
// writer tests hand ids in that same JSON form to OkReply and ErrorReply, so the two halves
// together fix the id's way from request to reply.
struct Good {
  const char* what;
  std::string line;
  Request expected;
  // The id as JSON text, not as a value: 7 gives 7, a string keeps its quotes and escapes, an
  // object stays an object. A request without an id gives an empty string.
  std::string id;
};

class ParsesRequest : public testing::TestWithParam<Good> {};

TEST_P(ParsesRequest, AsWritten) {
  const Good& c = GetParam();
  const Parsed parsed = ParseRequest(c.line);
  // Asserted, not expected: std::get<Request> below would throw on a refusal. The message is
  // evaluated only when the check fails, and then the variant does hold the error's text.
  ASSERT_TRUE(parsed.Ok()) << std::get<std::string>(parsed.request);
  // Compares the request whole, so the right op with a wrong field fails as well.
  EXPECT_EQ(std::get<Request>(parsed.request), c.expected);
  EXPECT_EQ(parsed.id, c.id);
}

// The hex rows pair up digits after dropping every other character: "0x09 0x10" leaves 0, 0, 9, 0,
// 1, 0, which makes 00 90 10, because the 0 of each prefix is a digit and the x is not. "zz"
// leaves no digits and is accepted as an empty command. An event named twice in a list is
// accepted, whereas a field given twice is refused in the table further down. The n and level rows
// include both ends of their ranges, 1 and 8, 0 and 7. A connect without a port equals a default
// ConnectRequest.
INSTANTIATE_TEST_SUITE_P(
    Requests, ParsesRequest,
    testing::Values(
        Good{"State", R"({"op": "state"})", StateRequest{}, ""},
        Good{"NumberId", R"({"op":"state","id":7})", StateRequest{}, "7"},
        Good{"StringIdEscaped", R"({"id":"a\"b","op":"disconnect"})", DisconnectRequest{},
             R"("a\"b")"},
        Good{"ObjectId", R"({"id":{"k":[1,null]},"op":"all_off"})", AllOffRequest{},
             R"({"k":[1,null]})"},
        Good{"LineEndCR", "{\"op\":\"state\"}\r", StateRequest{}, ""},
        Good{"BlanksAround", " \t{ \"op\" : \"state\" } ", StateRequest{}, ""},
        Good{"SubscribeTwo", R"({"op":"subscribe","events":["frame","log"]})",
             SubscribeRequest{.events = {.frame = true, .link = false, .log = true}}, ""},
        Good{"SubscribeAllRepeated", R"({"op":"subscribe","events":["link","log","frame","log"]})",
             SubscribeRequest{.events = {.frame = true, .link = true, .log = true}}, ""},
        Good{"SubscribeNone", R"({"op":"subscribe","events":[]})", SubscribeRequest{}, ""},
        Good{"Output3On", R"({"op":"output","n":3,"on":true})", OutputRequest{3, true}, ""},
        Good{"Output8Off", R"({"op":"output","n":8,"on":false})", OutputRequest{8, false}, ""},
        Good{"Output1FieldsInAnyOrder", R"({"on":true,"n":1,"op":"output"})",
             OutputRequest{1, true}, ""},
        Good{"Power3Level5", R"({"op":"power","n":3,"level":5})", PowerRequest{3, 5}, ""},
        Good{"PowerLevel0", R"({"op":"power","n":1,"level":0})", PowerRequest{1, 0}, ""},
        Good{"PowerLevel7", R"({"op":"power","n":8,"level":7})", PowerRequest{8, 7}, ""},
        Good{"DirectionL", R"({"op":"direction","n":3,"dir":"L"})",
             DirectionRequest{3, device::dirLeft}, ""},
        Good{"DirectionR", R"({"op":"direction","n":1,"dir":"R"})",
             DirectionRequest{1, device::dirRight}, ""},
        Good{"Send91Ff", R"({"op":"send","hex":"91 ff"})", SendRequest{{0x91, 0xFF}}, ""},
        Good{"SendDigitsSplitByOtherCharacters", R"({"op":"send","hex":"9 1, f-f"})",
             SendRequest{{0x91, 0xFF}}, ""},
        Good{"SendThe0Of0xCounts", R"({"op":"send","hex":"0x09 0x10"})",
             SendRequest{{0x00, 0x90, 0x10}}, ""},
        Good{"SendAZeroByte", R"({"op":"send","hex":"00"})", SendRequest{{0x00}}, ""},
        Good{"SendNothing", R"({"op":"send","hex":"zz"})", SendRequest{{}}, ""},
        Good{"SendNonASCIISkipped", R"({"op":"send","hex":"\u00e9 b3\u20ac01"})",
             SendRequest{{0xB3, 0x01}}, ""},
        Good{"ConnectToAPort", R"({"op":"connect","port":"/dev/pts/3"})",
             ConnectRequest{true, "/dev/pts/3"}, ""},
        Good{"ConnectTheBoxsPort", R"({"op":"connect"})", ConnectRequest{}, ""}),
    support::RowName<Good>);

struct Bad {
  const char* what;
  std::string line;
  // Compared in full, so a change of wording in the parser has to be made here too.
  std::string error;
  // Kept when the JSON is well formed but the request is wrong, as for {"op":3,"id":"x"}. Empty
  // when the JSON is malformed, even if an id came before the fault, and when a name is repeated
  // inside the id itself.
  std::string id;
};

class RefusesRequest : public testing::TestWithParam<Bad> {};

TEST_P(RefusesRequest, WithItsReason) {
  const Bad& c = GetParam();
  const Parsed parsed = ParseRequest(c.line);
  // Stops here if the line was accepted, since std::get<std::string> would then throw.
  ASSERT_FALSE(parsed.Ok());
  EXPECT_EQ(std::get<std::string>(parsed.request), c.error);
  EXPECT_EQ(parsed.id, c.id);
}

// One text for an "n" that is missing, of another type, written with a fraction or out of range.
// 3.0 is refused although its value is whole.
const std::string kN = R"("n" must be an integer from 1 to 8)";
const std::string kLevel = R"("level" must be an integer from 0 to 7)";
const std::string kOn = R"("on" must be true or false)";
// The letters are case-sensitive: "l" gets this answer, and so does "left".
const std::string kDir = R"("dir" must be "L" or "R")";
// One wrong name refuses the whole list: ["frame","sound"] does not subscribe to frame alone.
const std::string kEvents = R"("events" must be a list of event names: "frame", "link", "log")";
// For an op that is missing or no string. A string that names no op gets a message of its own,
// which lists the ops.
const std::string kOp = R"("op" must be a string naming what to do, such as "state")";
// For well-formed JSON of another kind, such as a list or a bare string.
const std::string kObject = R"(a request is a JSON object, such as {"op": "state"})";

// Byte positions count from 1 and name the byte where parsing could not go on: {"op": is 6 bytes
// long, so the missing value is at 7, and "not json" fails at 2, where null would need a u. In the
// row that is not UTF-8, C3 at byte 10 needs a continuation byte, so the quote at 11 is the fault.
// A repeated field is reported ahead of its value: n given as 9 and then 1 is "given twice", not
// out of range. -4294967295 and 2^64 + 1 would also become 1 if cut to 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Requests, RefusesRequest,
    testing::Values(
        Bad{"CutOffObject", R"({"op":)", "malformed JSON at byte 7", ""},
        Bad{"NotJson", "not json", "malformed JSON at byte 2", ""},
        Bad{"EmptyLine", "", "malformed JSON at byte 1", ""},
        Bad{"TwoObjectsOnALine", R"({"op":"state"} {"op":"state"})", "malformed JSON at byte 16",
            ""},
        Bad{"NotUtf8", "{\"op\":\"st\xC3\"}", "malformed JSON at byte 11", ""},  // not UTF-8
        Bad{"TrailingComma", R"({"op":"state","id":1,})", "malformed JSON at byte 22", ""},
        Bad{"NumberOutOfRange", R"({"op":"output","n":8E9999999,"on":true})",
            "malformed JSON: a number out of range", ""},
        Bad{"OpTwice", R"({"op":"state","op":"disconnect"})", R"(field "op" given twice)", ""},
        Bad{"NTwice", R"({"op":"output","n":9,"on":true,"n":1})", R"(field "n" given twice)", ""},
        Bad{"NameTwiceInTheId", R"({"op":"state","id":{"a":1,"a":2}})", R"(field "a" given twice)",
            ""},
        Bad{"AList", "[1,2]", kObject, ""}, Bad{"AString", R"("state")", kObject, ""},
        Bad{"NoOp", "{}", kOp, ""}, Bad{"OpNotAString", R"({"op":3,"id":"x"})", kOp, R"("x")"},
        Bad{"UnknownOp", R"({"op":"launch","id":[1,2]})",
            R"(unknown op "launch"; the ops are state, subscribe, output, power, direction, send, )"
            "connect, disconnect, all_off",
            "[1,2]"},
        Bad{"OpsAreLowerCase", R"({"op":"STATE"})",
            R"(unknown op "STATE"; the ops are state, subscribe, output, power, direction, send, )"
            "connect, disconnect, all_off",
            ""},
        Bad{"UnknownFieldForState", R"({"op":"state","verbose":true})",
            R"(unknown field "verbose" for op "state")", ""},
        Bad{"UnknownFieldForOutput", R"({"op":"output","n":1,"on":true,"level":3})",
            R"(unknown field "level" for op "output")", ""},
        Bad{"OutputWithoutN", R"({"op":"output","on":true})", kN, ""},
        Bad{"OutputZero", R"({"op":"output","n":0,"on":true})", kN, ""},
        Bad{"OutputNine", R"({"op":"output","n":9,"on":true})", kN, ""},
        Bad{"OutputNegative", R"({"op":"output","n":-1,"on":true})", kN, ""},
        Bad{"OutputNumberWithAFraction", R"({"op":"output","n":3.0,"on":true})", kN, ""},
        Bad{"OutputNumberAsAString", R"({"op":"output","n":"3","on":true})", kN, ""},
        Bad{"OutputNumberTrue", R"({"op":"output","n":true,"on":true})", kN, ""},
        Bad{"OutputPastTwoTo32DoesNotWrap", R"({"op":"output","n":4294967297,"on":true})", kN,
            ""},  // 2^32 + 1 must not wrap to 1
        Bad{"OutputPastTwoTo64", R"({"op":"output","n":18446744073709551617,"on":true})", kN, ""},
        Bad{"OutputNegativeWrapsToNothing", R"({"op":"output","n":-4294967295,"on":true})", kN, ""},
        Bad{"OutputWithoutOn", R"({"op":"output","n":3})", kOn, ""},
        Bad{"OnANumber", R"({"op":"output","n":3,"on":1})", kOn, ""},
        Bad{"OnAString", R"({"op":"output","n":3,"on":"true"})", kOn, ""},
        Bad{"PowerEight", R"({"op":"power","n":3,"level":8})", kLevel, ""},
        Bad{"PowerNegative", R"({"op":"power","n":3,"level":-1})", kLevel, ""},
        Bad{"PowerWithAFraction", R"({"op":"power","n":3,"level":2.5})", kLevel, ""},
        Bad{"PowerWithoutLevel", R"({"op":"power","n":3})", kLevel, ""},
        Bad{"PowerWithoutN", R"({"op":"power","level":3})", kN, ""},
        Bad{"DirectionLowerCase", R"({"op":"direction","n":3,"dir":"l"})", kDir, ""},
        Bad{"DirectionAWord", R"({"op":"direction","n":3,"dir":"left"})", kDir, ""},
        Bad{"DirectionANumber", R"({"op":"direction","n":3,"dir":1})", kDir, ""},
        Bad{"DirectionMissing", R"({"op":"direction","n":3})", kDir, ""},
        Bad{"SendOddDigits", R"({"op":"send","hex":"0x91"})",
            R"("hex" holds an odd number of hex digits; nothing was sent)", ""},
        Bad{"SendANumber", R"({"op":"send","hex":145})",
            R"("hex" must be a string of hex digits, such as "91 ff")", ""},
        Bad{"SendWithoutHex", R"({"op":"send"})",
            R"("hex" must be a string of hex digits, such as "91 ff")", ""},
        Bad{"ConnectPortANumber", R"({"op":"connect","port":5})", R"("port" must be a string)", ""},
        Bad{"ConnectPortNull", R"({"op":"connect","port":null})", R"("port" must be a string)", ""},
        Bad{"SubscribeAString", R"({"op":"subscribe","events":"frame"})", kEvents, ""},
        Bad{"SubscribeUnknownEvent", R"({"op":"subscribe","events":["frame","sound"]})", kEvents,
            ""},
        Bad{"SubscribeNestedList", R"({"op":"subscribe","events":[["frame"]]})", kEvents, ""},
        Bad{"SubscribeWithoutEvents", R"({"op":"subscribe"})", kEvents, ""}),
    support::RowName<Bad>);

// An empty line is blank here, but ParseRequest refuses it as malformed at byte 1. A reader that
// means to pass over blank lines therefore has to ask IsBlank first.
TEST(BlankLine, OnlySpacesTabsAndCarriageReturns) {
  EXPECT_TRUE(IsBlank(""));
  EXPECT_TRUE(IsBlank(" \t\r"));
  EXPECT_FALSE(IsBlank(" x "));
  EXPECT_FALSE(IsBlank("{}"));
}

// The id comes first in a reply, and an empty id leaves the field out altogether. Each line ends
// in one newline, which the writer adds.
TEST(WritesLine, Replies) {
  EXPECT_EQ(OkReply(""), "{\"ok\":true}\n");
  EXPECT_EQ(OkReply("7"), "{\"id\":7,\"ok\":true}\n");
  // The id is JSON already and goes in as it stands; escaping it again would double its backslash.
  EXPECT_EQ(OkReply(R"("a\"b")"), "{\"id\":\"a\\\"b\",\"ok\":true}\n");
  // The error is plain text, unlike the id, so the writer puts it in quotes and escapes the quotes
  // within it.
  EXPECT_EQ(ErrorReply("", R"(unknown op "x")"),
            "{\"ok\":false,\"error\":\"unknown op \\\"x\\\"\"}\n");
  EXPECT_EQ(ErrorReply("[1]", "not connected"),
            "{\"id\":[1],\"ok\":false,\"error\":\"not connected\"}\n");
}

// Sets some entries and leaves the rest at their defaults, so the line shows both that the lists
// are written out in full and that each entry lands at its own index. Inputs 0 and 3 and outputs 2
// and 7 are the ones set.
TEST(WritesLine, StateReply) {
  State state;
  state.connected = true;
  state.port = "/dev/pts/3";
  state.in.stop = true;
  state.in.inputs[0] = {.on = false, .value = 1023, .angle = 0};
  state.in.inputs[3] = {.on = true, .value = 185, .angle = 15};
  state.outputs[2] = {.on = true, .level = 5, .dir = device::dirLeft};
  state.outputs[7] = {.on = false, .level = 0, .dir = device::dirRight};
  const std::string zero = R"({"on":false,"value":0,"angle":0})";
  // An output nobody has set is off, but at level 7 and to the right. That is why output 7 is
  // given level 0: it would otherwise look nearly untouched.
  const std::string rest = R"({"on":false,"level":7,"dir":"R"})";
  // The stop flag lives beside the inputs in state.in, yet it is written at the top level, ahead
  // of the two lists of eight.
  EXPECT_EQ(StateReply("1", state),
            R"({"id":1,"ok":true,"connected":true,"port":"/dev/pts/3","stop":true,"inputs":[)"
            R"({"on":false,"value":1023,"angle":0},)" +
                zero + "," + zero + "," + R"({"on":true,"value":185,"angle":15},)" + zero + "," +
                zero + "," + zero + "," + zero + R"(],"outputs":[)" + rest + "," + rest + "," +
                R"({"on":true,"level":5,"dir":"L"},)" + rest + "," + rest + "," + rest + "," +
                rest + "," + R"({"on":false,"level":0,"dir":"R"}]})" + "\n");
}

// The frame event lays out stop and inputs as the state reply does. The one input set is the last,
// so a list cut short or shifted would show.
TEST(WritesLine, Events) {
  Inputs in;
  in.inputs[7] = {.on = true, .value = 187, .angle = 1};
  const std::string zero = R"({"on":false,"value":0,"angle":0})";
  EXPECT_EQ(FrameEvent(in), R"({"event":"frame","stop":false,"inputs":[)" + zero + "," + zero +
                                "," + zero + "," + zero + "," + zero + "," + zero + "," + zero +
                                R"(,{"on":true,"value":187,"angle":1}]})" + "\n");
  EXPECT_EQ(LinkEvent(true, "/dev/pts/3"),
            "{\"event\":\"link\",\"connected\":true,\"port\":\"/dev/pts/3\"}\n");
  // The port is named when the link is down as well. Its text is escaped: the backslash is doubled
  // and both quotes get one, where a raw copy would break the JSON.
  EXPECT_EQ(LinkEvent(false, "C:\\x \"y\""),
            "{\"event\":\"link\",\"connected\":false,\"port\":\"C:\\\\x \\\"y\\\"\"}\n");
  EXPECT_EQ(ClosedEvent("fell behind"), "{\"event\":\"closed\",\"reason\":\"fell behind\"}\n");
}

// Each byte of a log line is taken as one Latin-1 character and written as UTF-8: E9 becomes C3 A9
// and FF becomes C3 BF. Copied raw, those bytes would make the line invalid UTF-8. The length 6 is
// passed because the string holds a NUL, at which a plain C string would end. The blank at the end
// of a line is kept.
TEST(WritesLine, LogLinesAreLatin1) {
  EXPECT_EQ(LogEvent("0 0 2E C5 "), "{\"event\":\"log\",\"line\":\"0 0 2E C5 \"}\n");
  // The box's reply is raw bytes: each is one character, controls escaped.
  EXPECT_EQ(LogEvent(std::string("$\xE9\xFF\x01\x00\"", 6)),
            "{\"event\":\"log\",\"line\":\"$\xC3\xA9\xC3\xBF\\u0001\\u0000\\\"\"}\n");
}

}  // namespace
}  // namespace automation
