// SPDX-License-Identifier: GPL-3.0-or-later
#include "record/Recording.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <system_error>

namespace record {

namespace {

using namespace std::chrono;

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The box shows an input as on exactly when the record's upper byte is 0x2E: values 184..187.
constexpr int kOnValueFirst = 184;
constexpr int kOnValueLast = 187;
constexpr std::int64_t kMaxElapsedMs = 1'000'000'000'000;  // some 31 years
constexpr int kMaxOffsetMinutes = 18 * 60;                 // the widest offset ISO 8601 allows

std::vector<std::string> ColumnNames() {
  std::vector<std::string> names = {"time", "elapsed_ms", "stop_button"};
  for (int n = 1; n <= kInputs; ++n) {
    const std::string input = "in" + std::to_string(n);
    names.insert(names.end(), {input + "_on", input + "_value", input + "_angle"});
  }
  return names;
}

const std::vector<std::string>& Columns() {
  static const std::vector<std::string> columns = ColumnNames();
  return columns;
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// One record of the text: its fields and the line it starts on.
struct Record {
  std::vector<std::string> fields;
  int line = 0;
};

// Splits RFC 4180 text into records. A quoted field may hold commas, doubled quotes and line ends.
class Splitter {
 public:
  explicit Splitter(std::string_view text) : text_(text) {}

  // False at the end of the text or on an error (then `error` says why).
  bool Next(Record& record, std::string& error) {
    record = {{}, line_};
    if (at_ == text_.size()) {
      return false;
    }
    std::string field;
    for (;;) {
      if (at_ < text_.size() && text_[at_] == '"') {
        if (!Quoted(field, error)) {
          return false;
        }
      } else {
        while (at_ < text_.size() && !IsEnd(text_[at_])) {
          if (text_[at_] == '"') {
            error = Where() + "a quote inside an unquoted field";
            return false;
          }
          field += text_[at_++];
        }
      }
      record.fields.push_back(std::move(field));
      field.clear();
      if (at_ == text_.size()) {
        return true;
      }
      const char end = text_[at_++];
      if (end == ',') {
        continue;
      }
      if (end == '\r') {
        if (at_ == text_.size() || text_[at_] != '\n') {
          error = Where() + "a carriage return without a line feed";
          return false;
        }
        ++at_;
      }
      ++line_;
      return true;
    }
  }

 private:
  static bool IsEnd(char c) { return c == ',' || c == '\r' || c == '\n'; }

  std::string Where() const { return "line " + std::to_string(line_) + ": "; }

  bool Quoted(std::string& field, std::string& error) {
    const int opened = line_;
    ++at_;
    for (;;) {
      if (at_ == text_.size()) {
        error = "line " + std::to_string(opened) + ": a quoted field that is never closed";
        return false;
      }
      const char c = text_[at_++];
      if (c == '"') {
        if (at_ < text_.size() && text_[at_] == '"') {
          field += '"';
          ++at_;
          continue;
        }
        if (at_ < text_.size() && !IsEnd(text_[at_])) {
          error = Where() + "text after a closing quote";
          return false;
        }
        return true;
      }
      if (c == '\n') {
        ++line_;
      }
      field += c;
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
};

// A whole number of plain digits in [0, max].
std::optional<std::int64_t> Number(std::string_view text, std::int64_t max) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  if (text.empty() || text.front() < '0' || text.front() > '9') {
    return std::nullopt;
  }
  const auto [stop, problem] = std::from_chars(text.data(), end, value);
  if (problem != std::errc{} || stop != end || value > max) {
    return std::nullopt;
  }
  return value;
}

// Exactly `digits` digits at `at` of `text`.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t digits) {
  if (at + digits > text.size()) {
    return std::nullopt;
  }
  int value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return std::nullopt;
    }
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The form FormatTime writes, "Z" taken for "+00:00" as well.
std::optional<std::pair<WallClock, int>> ParseTime(std::string_view text) {
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.ddd";
  if (text.size() < kShape.size()) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] != 'd' && text[i] != kShape[i]) {
      return std::nullopt;
    }
  }
  const auto year = Digits(text, 0, 4);
  const auto month = Digits(text, 5, 2);
  const auto day = Digits(text, 8, 2);
  const auto hour = Digits(text, 11, 2);
  const auto minute = Digits(text, 14, 2);
  const auto second = Digits(text, 17, 2);
  const auto milli = Digits(text, 20, 3);
  if (!year || !month || !day || !hour || !minute || !second || !milli) {
    return std::nullopt;
  }
  const std::string_view zone = text.substr(kShape.size());
  int offset = 0;
  if (zone != "Z") {
    const auto offsetHours = Digits(zone, 1, 2);
    const auto offsetMinutes = Digits(zone, 4, 2);
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !offsetHours ||
        !offsetMinutes || *offsetMinutes > 59) {
      return std::nullopt;
    }
    offset = (zone[0] == '-' ? -1 : 1) * (*offsetHours * 60 + *offsetMinutes);
    if (offset < -kMaxOffsetMinutes || offset > kMaxOffsetMinutes) {
      return std::nullopt;
    }
  }
  const year_month_day date{std::chrono::year(*year),
                            std::chrono::month(static_cast<unsigned>(*month)),
                            std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  const auto local =
      sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second) + milliseconds(*milli);
  return std::pair{WallClock(local - minutes(offset)), offset};
}

// The row of `record`, or why it is none; `previous` is the row before it, if any.
std::string ParseRow(const Record& record, const Row* previous, Row& row) {
  const auto& fields = record.fields;
  if (fields.size() == 1 && fields[0].empty()) {
    return "an empty line";
  }
  if (fields.size() != Columns().size()) {
    return std::to_string(fields.size()) + " fields where a row has " +
           std::to_string(Columns().size());
  }
  const auto bad = [&](std::size_t column, std::string_view expected) {
    return Columns()[column] + " is " + Quoted(fields[column]) + ", not " + std::string(expected);
  };
  const auto time = ParseTime(fields[0]);
  if (!time) {
    return bad(0, "a time such as 2026-12-22T11:07:29.123+01:00");
  }
  row.time = time->first;
  row.utcOffsetMinutes = time->second;
  const auto elapsed = Number(fields[1], kMaxElapsedMs);
  if (!elapsed) {
    return bad(1, "a whole number of milliseconds");
  }
  if (previous != nullptr && *elapsed < previous->elapsedMs) {
    return "elapsed_ms runs back from " + std::to_string(previous->elapsedMs) + " to " + fields[1];
  }
  row.elapsedMs = *elapsed;
  const auto flag = [&](std::size_t column, bool& out) {
    const auto value = Number(fields[column], 1);
    out = value == 1;
    return value ? std::string() : bad(column, "0 or 1");
  };
  if (std::string problem = flag(2, row.stopButton); !problem.empty()) {
    return problem;
  }
  for (std::size_t n = 0; n < kInputs; ++n) {
    const std::size_t first = 3 + 3 * n;
    Input& input = row.inputs[n];
    if (std::string problem = flag(first, input.on); !problem.empty()) {
      return problem;
    }
    const auto value = Number(fields[first + 1], device::protocol::kMaxValue);
    if (!value) {
      return bad(first + 1, "0..1023");
    }
    input.value = static_cast<int>(*value);
    const auto angle = Number(fields[first + 2], device::protocol::kMaxAngle);
    if (!angle) {
      return bad(first + 2, "0..15");
    }
    input.angle = static_cast<int>(*angle);
    if (input.on != (input.value >= kOnValueFirst && input.value <= kOnValueLast)) {
      return Columns()[first] + " is " + fields[first] + " with " + Columns()[first + 1] + " " +
             fields[first + 1] + ": the box shows an input as on exactly when its value is " +
             "184..187";
    }
  }
  return {};
}

}  // namespace

void AppendField(std::string& line, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    line += field;
    return;
  }
  line += '"';
  for (const char c : field) {
    line += c;
    if (c == '"') {
      line += '"';
    }
  }
  line += '"';
}

std::string HeaderLine() {
  std::string line;
  for (const std::string& name : Columns()) {
    if (!line.empty()) {
      line += ',';
    }
    AppendField(line, name);
  }
  return line += kLineEnd;
}

std::string FormatTime(WallClock time, int utcOffsetMinutes) {
  const auto local = time + minutes(utcOffsetMinutes);
  const auto day = floor<days>(local);
  const year_month_day date(day);
  const hh_mm_ss clock(local - day);
  const int offset = utcOffsetMinutes < 0 ? -utcOffsetMinutes : utcOffsetMinutes;
  std::array<char, 40> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02d.%03d%c%02d:%02d",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()),
                static_cast<int>(clock.subseconds().count()), utcOffsetMinutes < 0 ? '-' : '+',
                offset / 60, offset % 60);
  return text.data();
}

std::string RowLine(const Row& row) {
  std::string line;
  AppendField(line, FormatTime(row.time, row.utcOffsetMinutes));
  const auto number = [&line](std::int64_t value) {
    line += ',';
    line += std::to_string(value);
  };
  number(row.elapsedMs);
  number(row.stopButton ? 1 : 0);
  for (const Input& input : row.inputs) {
    number(input.on ? 1 : 0);
    number(input.value);
    number(input.angle);
  }
  return line += kLineEnd;
}

Reading ReadRecording(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) {
    text.remove_prefix(kByteOrderMark.size());
  }
  Reading reading;
  Splitter splitter(text);
  Record record;
  const auto fail = [&](int line, const std::string& why) {
    reading.rows.clear();
    reading.error = "line " + std::to_string(line) + ": " + why;
    return reading;
  };
  if (!splitter.Next(record, reading.error)) {
    return reading.error.empty() ? fail(1, "empty, where the header row should be") : reading;
  }
  if (record.fields != Columns()) {
    std::string expected;
    AppendField(expected, HeaderLine().substr(0, HeaderLine().size() - kLineEnd.size()));
    return fail(record.line, "not the header of a recording, which reads " + expected);
  }
  std::string error;
  while (splitter.Next(record, error)) {
    Row row;
    const Row* previous = reading.rows.empty() ? nullptr : &reading.rows.back();
    if (std::string problem = ParseRow(record, previous, row); !problem.empty()) {
      return fail(record.line, problem);
    }
    reading.rows.push_back(row);
  }
  if (!error.empty()) {
    reading.rows.clear();
    reading.error = error;
  }
  return reading;
}

Reading ReadRecordingFile(const std::string& path) {
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  bool failed = file == nullptr;
  std::array<char, 65536> chunk{};
  while (!failed) {
    const std::size_t count = std::fread(chunk.data(), 1, chunk.size(), file);
    text.append(chunk.data(), count);
    failed = std::ferror(file) != 0;
    if (count < chunk.size()) {
      break;
    }
  }
  const int error = errno;
  if (file != nullptr) {
    std::fclose(file);
  }
  if (failed) {
    Reading reading;
    reading.error = "cannot read " + path + ": " + std::generic_category().message(error);
    return reading;
  }
  return ReadRecording(text);
}

}  // namespace record
