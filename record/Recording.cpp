// SPDX-License-Identifier: GPL-3.0-or-later
#include "record/Recording.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace record {

namespace {

using namespace std::chrono;

// Turns an errno value into its message text. Callers must pass errno before another call can
// change it.
std::string Reason(int error) {
  return std::generic_category().message(error);
}

#ifdef _WIN32
// The mask leaves the file-type bits of st_mode, so permission bits don't disturb the comparison.
bool IsRegular(const struct _stat64& status) {
  return (status.st_mode & _S_IFMT) == _S_IFREG;
}
int OpenRegularFile(const std::string& path, std::string& problem) {
  struct _stat64 status {};
  // A failing _stat64 is not reported here: the code goes on to _open, whose errno then gives the
  // reason, such as a missing file.
  if (::_stat64(path.c_str(), &status) == 0 && !IsRegular(status)) {
    problem = (status.st_mode & _S_IFMT) == _S_IFDIR ? "not a regular file, but a folder"
                                                     : std::string(kNotARegularFile);
    return -1;
  }
  // Binary mode matters for the splitter: text mode would turn CRLF into LF and take a Ctrl-Z byte
  // for the end of the file. _O_NOINHERIT keeps child processes from holding the file open.
  const int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    problem = Reason(errno);
  }
  return fd;
}
// Returns the count of bytes read, 0 at the end of the file, or a negative number with errno set.
// The POSIX version keeps the same contract, so Source::Fill needs no platform code. The cast
// holds for the one block size Fill asks for, 65536.
long long ReadSome(int fd, char* bytes, std::size_t size) {
  return ::_read(fd, bytes, static_cast<unsigned>(size));
}
// The seek returns the new offset, a 64-bit number on this platform. Comparing it with 0 here
// gives callers a plain 0 or -1, with errno still telling why.
int SeekStart(int fd) {
  return ::_lseeki64(fd, 0, SEEK_SET) == 0 ? 0 : -1;
}
int CloseFile(int fd) {
  return ::_close(fd);
}
#else
std::string NotRegular(const struct stat& status) {
  return S_ISDIR(status.st_mode) ? "not a regular file, but a folder"
                                 : std::string(kNotARegularFile);
}
// Looked at before it is opened, as opening a pipe waits for a writer and opening a serial port
// can wake what is on its line; looked at again once open, in case another file was put in its
// place in between (a pipe opened without blocking then does no harm).
int OpenRegularFile(const std::string& path, std::string& problem) {
  struct stat status {};
  // A stat that fails falls through to open, so that the reason the caller sees comes from the
  // errno of open.
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    problem = NotRegular(status);
    return -1;
  }
  // O_NOCTTY keeps a terminal put in the file's place from becoming the controlling terminal, and
  // O_CLOEXEC closes the descriptor in programs started by exec.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    problem = Reason(errno);
    return -1;
  }
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    problem = NotRegular(status);
    ::close(fd);
    return -1;
  }
  return fd;  // O_NONBLOCK does nothing to a regular file
}
long long ReadSome(int fd, char* bytes, std::size_t size) {
  return ::read(fd, bytes, size);
}
int SeekStart(int fd) {
  return ::lseek(fd, 0, SEEK_SET) == 0 ? 0 : -1;
}
int CloseFile(int fd) {
  return ::close(fd);
}
#endif

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The box shows an input as on exactly when the record's upper byte is 0x2E: values 184..187.
constexpr int kOnValueFirst = 184;
// 0x2E is 46, so the range runs from 46 * 4 = 184 to 46 * 4 + 3 = 187, both ends included.
constexpr int kOnValueLast = 187;
constexpr std::int64_t kMaxElapsedMs = 1'000'000'000'000;  // some 31 years
constexpr int kMaxOffsetMinutes = 18 * 60;                 // the widest offset ISO 8601 allows

// The order here is the file format: RowLine writes its fields in this order and ParseRow finds
// them by position, so the three must change together. With 8 inputs there are 3 + 3 * 8 = 27
// columns.
std::vector<std::string> ColumnNames() {
  std::vector<std::string> names = {"time", "elapsed_ms", "stop_button"};
  for (int n = 1; n <= kInputs; ++n) {
    const std::string input = "in" + std::to_string(n);
    names.insert(names.end(), {input + "_on", input + "_value", input + "_angle"});
  }
  return names;
}

// Built on the first call and shared from then on by the header writer, the header check and the
// error messages. The returned reference stays valid until the program ends.
const std::vector<std::string>& Columns() {
  static const std::vector<std::string> columns = ColumnNames();
  return columns;
}

// One record of the text: its fields and the line it starts on.
struct Record {
  std::vector<std::string> fields;
  // Counted from 1. A quoted field may hold line ends, so a record can span several lines, and
  // messages name the first of them.
  int line = 0;
};

constexpr std::size_t kQuotedAtMost = 80;

// `text` in double quotes, cut after its first kQuotedAtMost characters (and never inside a UTF-8
// sequence), so that a message stays short whatever the field holds.
std::string Quoted(std::string_view text) {
  if (text.size() <= kQuotedAtMost) {
    return "\"" + std::string(text) + "\"";
  }
  // text is longer than 80 bytes here, so text[80] exists. Bytes of the form 10xxxxxx continue a
  // UTF-8 sequence: if a two-byte character starts at byte 79, text[80] is such a byte and the cut
  // steps back to 79, leaving the character out whole.
  std::size_t cut = kQuotedAtMost;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return "\"" + std::string(text.substr(0, cut)) + "\"... (" + std::to_string(text.size()) +
         " characters)";
}

// A whole number of plain digits in [0, max].
std::optional<std::int64_t> Number(std::string_view text, std::int64_t max) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  // from_chars would take a leading minus sign for a signed type, so the first character must be a
  // digit. This also refuses an empty field and leading blanks.
  if (text.empty() || text.front() < '0' || text.front() > '9') {
    return std::nullopt;
  }
  const auto [stop, problem] = std::from_chars(text.data(), end, value);
  // Three refusals in one: a number too large for 64 bits, text after the digits as in "12a", and
  // a value above max. Leading zeros pass, so "007" reads as 7.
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
  // Checks just the separators. The places marked d are left to Digits, whose fixed offsets below
  // follow this shape.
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
  // What follows the 23 characters of the shape. It may be empty, which the length test below
  // refuses, so a time without an offset is no valid time.
  const std::string_view zone = text.substr(kShape.size());
  int offset = 0;
  if (zone != "Z") {
    const auto offsetHours = Digits(zone, 1, 2);
    const auto offsetMinutes = Digits(zone, 4, 2);
    // The length test comes first because zone[0] and zone[3] may be read only once six characters
    // are known to be there.
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !offsetHours ||
        !offsetMinutes || *offsetMinutes > 59) {
      return std::nullopt;
    }
    // The sign applies to hours and minutes together: "-01:30" gives -(60 + 30) = -90, and
    // "-00:30" gives -30.
    offset = (zone[0] == '-' ? -1 : 1) * (*offsetHours * 60 + *offsetMinutes);
    if (offset < -kMaxOffsetMinutes || offset > kMaxOffsetMinutes) {
      return std::nullopt;
    }
  }
  const year_month_day date{std::chrono::year(*year),
                            std::chrono::month(static_cast<unsigned>(*month)),
                            std::chrono::day(static_cast<unsigned>(*day))};
  // ok() refuses days the calendar lacks, such as 30 February. The clock fields need their own
  // limits, since adding 25 hours to a date would otherwise just run into the next day. A leap
  // second written as 60 is refused.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  const auto local =
      sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second) + milliseconds(*milli);
  // Local time less the offset is UTC: 11:07:29.123+01:00 becomes 10:07:29.123, with 60 kept
  // beside it so that FormatTime can write the same local time again.
  return std::pair{WallClock(local - minutes(offset)), offset};
}

// The row of `record`, or why it is none; `previous` is the row before it, if any.
std::string ParseRow(const Record& record, const Row* previous, Row& row) {
  const auto& fields = record.fields;
  // The splitter gives a blank line as one empty field. It is caught before the field count so
  // that the message says what is really there.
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
  // Equal times are allowed, as two rows may fall within the same millisecond.
  if (previous != nullptr && *elapsed < previous->elapsedMs) {
    return "elapsed_ms runs back from " + std::to_string(previous->elapsedMs) + " to " + fields[1];
  }
  row.elapsedMs = *elapsed;
  const auto flag = [&](std::size_t column, bool& out) {
    const auto value = Number(fields[column], 1);
    // An empty optional compares unequal to 1, so out is false for a refused field and the message
    // returned next tells the two cases apart.
    out = value == 1;
    return value ? std::string() : bad(column, "0 or 1");
  };
  if (std::string problem = flag(2, row.stopButton); !problem.empty()) {
    return problem;
  }
  for (std::size_t n = 0; n < kInputs; ++n) {
    // Three columns come before the inputs and each input takes three: the first input starts at
    // column 3, the second at 6, the eighth at 24.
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
    // Compares two truth values, so a mismatch either way is refused: a flag of 0 with value 185,
    // and a flag of 1 with value 188.
    if (input.on != (input.value >= kOnValueFirst && input.value <= kOnValueLast)) {
      return Columns()[first] + " is " + fields[first] + " with " + Columns()[first + 1] + " " +
             fields[first + 1] + ": the box shows an input as on exactly when its value is " +
             "184..187";
    }
  }
  return {};
}

}  // namespace

// Only fields holding a comma, a quote, CR or LF are wrapped: a,b becomes "a,b". The separator
// between fields is the caller's to add.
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
  // floor rounds towards the past, also for instants before 1970, so local - day is never negative
  // and the clock fields come out in their normal ranges.
  const auto day = floor<days>(local);
  const year_month_day date(day);
  const hh_mm_ss clock(local - day);
  // The sign is printed on its own, so the hours and minutes are taken from the absolute value:
  // -90 gives '-', 90 / 60 = 1 and 90 % 60 = 30, hence "-01:30".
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
  // Puts the comma before each number, which works because the time has already been written as
  // the first field.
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

// The bytes of a recording, from a text held whole or from a file read a block at a time.
class RecordingReader::Source {
 public:
  // Here fd_ stays -1, which marks a source whose whole text is already in buffer_: Fill then
  // reports the end and the destructor closes nothing.
  explicit Source(std::string text) : buffer_(std::move(text)) {}
  // `fd` open for reading a regular file; the source closes it.
  explicit Source(int fd) : fd_(fd) {}
  ~Source() {
    if (fd_ >= 0) {
      CloseFile(fd_);
    }
  }
  // A copy would share the descriptor, and both destructors would close it.
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // The byte at hand, -1 at the end (or when reading failed: see Problem).
  int Peek() {
    if (at_ == buffer_.size() && !Fill()) {
      return -1;
    }
    // The cast keeps bytes from 0x80 up positive where char is signed; otherwise 0xFF would look
    // like the -1 that marks the end.
    return static_cast<unsigned char>(buffer_[at_]);
  }
  // Allowed only after Peek has returned a byte. Stepping past the end would carry at_ beyond the
  // buffer's size, and Peek's test for equality would no longer notice.
  void Skip() { ++at_; }

  // Back to the first byte; false when the file cannot be wound back (see Problem).
  bool Rewind() {
    at_ = 0;
    if (fd_ < 0) {
      return true;
    }
    // The buffer holds the last block read, not the first. Emptying it makes the next Peek fill it
    // from the start of the file, while a text source returned above keeps its buffer, as that is
    // its sole copy.
    buffer_.clear();
    if (SeekStart(fd_) != 0) {
      problem_ = Reason(errno);
      return false;
    }
    return true;
  }

  // Why reading failed, or nothing.
  const std::string& Problem() const { return problem_; }

 private:
  // Replaces the block with the next one. Peek calls it only when every byte of the old block is
  // used up, so nothing unread is lost. After a failure problem_ stays set and no further read is
  // tried.
  bool Fill() {
    if (fd_ < 0 || !problem_.empty()) {
      return false;
    }
    constexpr std::size_t kBlock = 65536;
    buffer_.resize(kBlock);
    at_ = 0;
    for (;;) {
      const long long count = ReadSome(fd_, buffer_.data(), kBlock);
      // A read broken off by a signal has taken nothing and is simply made again.
      if (count < 0 && errno == EINTR) {
        continue;
      }
      if (count < 0) {
        problem_ = Reason(errno);
      }
      // At the end or on a failure the buffer shrinks to nothing and at_ is 0, so at_ equals the
      // size and Peek returns -1.
      buffer_.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
      return count > 0;
    }
  }

  std::string buffer_;
  std::size_t at_ = 0;
  int fd_ = -1;
  std::string problem_;
};

// Splits RFC 4180 text into records. A quoted field may hold commas, doubled quotes and line ends.
class RecordingReader::Splitter {
 public:
  explicit Splitter(Source& source) : source_(source) {}

  void Restart() { line_ = 1; }

  // False at the end of the text or on an error (then `error` says why).
  bool Next(Record& record, std::string& error) {
    record = {{}, line_};
    first_ = line_;
    taken_ = 0;
    // Nothing left where a record would start means there is no record, so a line end after the
    // last row does not yield an extra empty one.
    if (source_.Peek() < 0) {
      return false;
    }
    std::string field;
    for (;;) {
      // A quote opens a quoted field only as the field's first character; further on, the loop
      // below refuses it.
      if (source_.Peek() == '"') {
        if (!Quoted(field, error)) {
          return false;
        }
      } else {
        // The bytes stay in the source until Take moves past them, so the separator that stops
        // this loop is still at hand for the code after the field.
        for (int c = source_.Peek(); c >= 0 && !IsEnd(c); c = source_.Peek()) {
          if (c == '"') {
            error = Where() + "a quote inside an unquoted field";
            return false;
          }
          if (!Take(error)) {
            return false;
          }
          field += static_cast<char>(c);
        }
      }
      record.fields.push_back(std::move(field));
      field.clear();
      const int end = source_.Peek();
      // The text may end without a line end: the fields gathered so far are the last record. After
      // a closing comma the loop has by then added one empty field.
      if (end < 0) {
        return true;
      }
      if (!Take(error)) {
        return false;
      }
      if (end == ',') {
        continue;
      }
      // CR counts as a line end only together with LF, while LF alone is taken as it is.
      if (end == '\r') {
        if (source_.Peek() != '\n') {
          error = Where() + "a carriage return without a line feed";
          return false;
        }
        if (!Take(error)) {
          return false;
        }
      }
      ++line_;
      return true;
    }
  }

 private:
  static bool IsEnd(int c) { return c == ',' || c == '\r' || c == '\n'; }

  std::string Where() const { return "line " + std::to_string(line_) + ": "; }

  // Moves past the byte at hand, which counts towards the record's length.
  bool Take(std::string& error) {
    source_.Skip();
    // Quotes, separators and line ends count too: a row of 1024 bytes passes and the 1025th ends
    // it. The check runs at each byte, so a huge file without line ends is given up early.
    if (++taken_ > kMaxRowBytes) {
      error = "line " + std::to_string(first_) + ": a row longer than " +
              std::to_string(kMaxRowBytes) + " characters";
      return false;
    }
    return true;
  }

  bool Quoted(std::string& field, std::string& error) {
    // Kept because line_ moves on with each line end inside the field, while the message should
    // point to where the quote was opened.
    const int opened = line_;
    if (!Take(error)) {
      return false;
    }
    for (;;) {
      const int c = source_.Peek();
      if (c < 0) {
        error = "line " + std::to_string(opened) + ": a quoted field that is never closed";
        return false;
      }
      if (!Take(error)) {
        return false;
      }
      if (c == '"') {
        // A quote inside the field is either half of a doubled pair or the closing one, and the
        // next byte decides: "a""b" gives a"b. After a closing quote only a separator, a line end
        // or the end of the text may follow, and it is left for Next.
        const int after = source_.Peek();
        if (after == '"') {
          field += '"';
          if (!Take(error)) {
            return false;
          }
          continue;
        }
        if (after >= 0 && !IsEnd(after)) {
          error = Where() + "text after a closing quote";
          return false;
        }
        return true;
      }
      if (c == '\n') {
        // Line ends inside quotes belong to the field, yet still count, so that later messages
        // name the right line of the text.
        ++line_;
      }
      field += static_cast<char>(c);
    }
  }

  Source& source_;
  int line_ = 1;
  int first_ = 1;  // the line the record at hand starts on
  std::size_t taken_ = 0;
};
// The splitter keeps a reference to the source. source_ is declared first, so it is built before
// the splitter and destroyed after it; the initialiser uses the member because the parameter has
// been moved from.
RecordingReader::RecordingReader(std::unique_ptr<Source> source)
    : source_(std::move(source)), splitter_(std::make_unique<Splitter>(*source_)) {}

// Defined here, where Source and Splitter are complete types, as unique_ptr needs that to delete
// them.
RecordingReader::~RecordingReader() = default;

std::unique_ptr<RecordingReader> RecordingReader::OfText(std::string text) {
  return std::unique_ptr<RecordingReader>(
      new RecordingReader(std::make_unique<Source>(std::move(text))));
}

std::unique_ptr<RecordingReader> RecordingReader::OfFile(const std::string& path) {
  std::string problem;
  const int fd = OpenRegularFile(path, problem);
  // A file that could not be opened still gets a reader, on an empty text, so the caller never
  // receives null: the Fail below sets Error, and Next and Rewind return false at once.
  auto reader = std::unique_ptr<RecordingReader>(new RecordingReader(
      fd >= 0 ? std::make_unique<Source>(fd) : std::make_unique<Source>(std::string())));
  reader->path_ = path;
  if (fd < 0) {
    reader->Fail(reader->CannotRead(problem));
  }
  return reader;
}

std::string RecordingReader::CannotRead(const std::string& why) const {
  return "cannot read " + path_ + ": " + why;
}

// Returns false so that callers can record the error and return in one statement. The error lasts
// for the life of the reader, since Next and Rewind refuse to go on once it is set.
bool RecordingReader::Fail(std::string error) {
  error_ = std::move(error);
  return false;
}

bool RecordingReader::Next(Row& row) {
  if (!error_.empty()) {
    return false;
  }
  Record record;
  std::string error;
  if (!headerRead_) {
    // Skipping the mark goes straight to the source, so its bytes do not count towards the
    // header's length.
    headerRead_ = true;
    // The byte order mark, if any; anything else that starts so is no header either.
    for (const char mark : kByteOrderMark) {
      if (source_->Peek() != static_cast<unsigned char>(mark)) {
        break;
      }
      source_->Skip();
    }
    if (!splitter_->Next(record, error)) {
      return Fail(!error.empty()                ? error
                  : !source_->Problem().empty() ? CannotRead(source_->Problem())
                                                : "line 1: empty, where the header row should be");
    }
    if (record.fields != Columns()) {
      std::string expected;
      // The header without its CRLF. It holds commas, so AppendField puts it in double quotes
      // within the message.
      AppendField(expected, HeaderLine().substr(0, HeaderLine().size() - kLineEnd.size()));
      return Fail("line " + std::to_string(record.line) +
                  ": not the header of a recording, which reads " + expected);
    }
  }
  if (!splitter_->Next(record, error)) {
    // The end of the rows comes through here as well: Fail with an empty string returns false and
    // leaves Error empty, which is how a caller tells the end from a failure.
    return Fail(!error.empty()                ? error
                : !source_->Problem().empty() ? CannotRead(source_->Problem())
                                              : std::string());
  }
  if (std::string problem = ParseRow(record, previousValid_ ? &previous_ : nullptr, row);
      !problem.empty()) {
    return Fail("line " + std::to_string(record.line) + ": " + problem);
  }
  // Kept as a copy, because the caller owns row and may change it between calls. It is updated
  // only after a valid row, so elapsed_ms is compared with the last row handed out.
  previous_ = row;
  previousValid_ = true;
  return true;
}

bool RecordingReader::Rewind() {
  if (!error_.empty()) {
    return false;
  }
  if (!source_->Rewind()) {
    return Fail(CannotRead(source_->Problem()));
  }
  // Source, line count, header and previous row must go back together. With previousValid_ left
  // true, the first row would be compared with the last one read and refused for running back.
  splitter_->Restart();
  headerRead_ = false;
  previousValid_ = false;
  return true;
}

namespace {

Reading ReadAll(RecordingReader& reader) {
  Reading reading;
  Row row;
  while (reader.Next(row)) {
    reading.rows.push_back(row);
  }
  if (!reader.Error().empty()) {
    // An error on a late line discards the rows before it, so a caller never gets part of a
    // recording.
    reading.rows.clear();
    reading.error = reader.Error();
  }
  return reading;
}

}  // namespace

Reading ReadRecording(std::string_view text) {
  // The reader is a temporary that lives to the end of this statement, long enough for ReadAll,
  // whose result holds copies of the rows.
  return ReadAll(*RecordingReader::OfText(std::string(text)));
}

Reading ReadRecordingFile(const std::string& path) {
  return ReadAll(*RecordingReader::OfFile(path));
}

}  // namespace record
