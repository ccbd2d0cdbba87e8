// SPDX-License-Identifier: GPL-3.0-or-later
// The recording's text: rows written and read back, the quoting of RFC 4180, and every way a text
// can fail to be a recording, each with the line it fails on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record/Recording.h"
#include "tests/support/RowName.h"

namespace {

using support::PrintTo;

using record::Row;
using record::WallClock;

// Instants as their Unix milliseconds, worked out apart from the code under test.
constexpr std::int64_t k20261222T100729123Z = 1'797'934'049'123;
// The last millisecond of a leap February in UTC, so an offset east of UTC moves the local date
// into March.
constexpr std::int64_t k20240229T235959999Z = 1'709'251'199'999;
// The first instant of 2000 in UTC, so an offset west of UTC moves the local date, month and year
// back.
constexpr std::int64_t k20000101T000000000Z = 946'684'800'000;

WallClock At(std::int64_t unixMs) {
  return WallClock(std::chrono::milliseconds(unixMs));
}

// Spelled out by hand instead of taken from record::HeaderLine(), so the tests notice when the
// code's header changes. It has 27 names: three for the row, then on, value and angle for each of
// eight inputs. It carries no line end, because the cases below add different ones.
const std::string kHeader =
    "time,elapsed_ms,stop_button,in1_on,in1_value,in1_angle,in2_on,in2_value,in2_angle,in3_on,"
    "in3_value,in3_angle,in4_on,in4_value,in4_angle,in5_on,in5_value,in5_angle,in6_on,in6_value,"
    "in6_angle,in7_on,in7_value,in7_angle,in8_on,in8_value,in8_angle";

// The 24 fields of the eight inputs when only In1 reads 1023 and In4 is on at 187, angle 15.
const std::string kInputs = "0,1023,0,0,0,0,0,0,0,1,187,15,0,0,0,0,0,0,0,0,0,0,0,0";

// The row that kExampleLine and kExample spell out as text. The instant is 10:07:29.123 UTC, and
// the offset of 60 minutes makes the written local time 11:07:29.123+01:00.
Row ExampleRow() {
  Row row;
  row.time = At(k20261222T100729123Z);
  row.utcOffsetMinutes = 60;
  row.elapsedMs = 40;
  row.stopButton = true;
  // The reader refuses a row unless `on` is set exactly when the value is 184..187. 1023 therefore
  // goes with off and 187 with on; this row is read back in several tests, so a change to one
  // member must keep the pair consistent.
  row.inputs[0] = {.on = false, .value = 1023, .angle = 0};
  row.inputs[3] = {.on = true, .value = 187, .angle = 15};
  return row;
}

// Strings in this file are initialised in the order they are defined, so this one must stay below
// kInputs, which it is built from.
const std::string kExampleLine = "2026-12-22T11:07:29.123+01:00,40,1," + kInputs + "\r\n";

// A recording of the header and the given rows, each a line of its own.
std::string Text(const std::vector<std::string>& rows, const std::string& end = "\r\n") {
  std::string text = kHeader + end;
  for (const std::string& row : rows) {
    text += row + end;
  }
  return text;
}

// Joins the parts as they are, without quoting or checking, so a case can pass a malformed field
// straight to the reader. Three single fields and the 24 of `inputs` make the 27 of a row.
std::string RowText(const std::string& time, const std::string& elapsed, const std::string& stop,
                    const std::string& inputs = kInputs) {
  return time + "," + elapsed + "," + stop + "," + inputs;
}

TEST(RecordingText, HeaderNamesEveryColumn) {
  EXPECT_EQ(record::HeaderLine(), kHeader + "\r\n");
}

TEST(RecordingText, RowLine) {
  EXPECT_EQ(record::RowLine(ExampleRow()), kExampleLine);
}

struct TimeCase {
  const char* what;
  std::int64_t unixMs;
  // Minutes east of UTC, negative to the west: 345 is written +05:45 and -210 is written -03:30.
  int offset;
  const char* text;
};

class FormatTime : public testing::TestWithParam<TimeCase> {};

// The literal text pins the written form. The round trip alone would not, since a writer and a
// reader that were wrong in the same way would still agree.
TEST_P(FormatTime, LocalTimeWithItsOffset) {
  const TimeCase& c = GetParam();
  EXPECT_EQ(record::FormatTime(At(c.unixMs), c.offset), c.text);
  // And back: the reader takes every form the writer writes.
  Row row = ExampleRow();
  row.time = At(c.unixMs);
  row.utcOffsetMinutes = c.offset;
  const auto read = record::ReadRecording(record::HeaderLine() + record::RowLine(row));
  ASSERT_EQ(read.error, "");
  // An ASSERT and not an EXPECT: the test must stop here when there is no row, because rows[0] on
  // an empty vector is undefined.
  ASSERT_EQ(read.rows.size(), 1u);
  EXPECT_EQ(read.rows[0], row);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatTime,
                         testing::Values(TimeCase{"Utc", k20261222T100729123Z, 0,
                                                  "2026-12-22T10:07:29.123+00:00"},
                                         TimeCase{"CentralEurope", k20261222T100729123Z, 60,
                                                  "2026-12-22T11:07:29.123+01:00"},
                                         TimeCase{"HalfHourWest", k20261222T100729123Z,
                                                  -(3 * 60 + 30), "2026-12-22T06:37:29.123-03:30"},
                                         TimeCase{"LeapDayIntoMarch", k20240229T235959999Z,
                                                  5 * 60 + 45, "2024-03-01T05:44:59.999+05:45"},
                                         TimeCase{"BackIntoTheOldYear", k20000101T000000000Z, -60,
                                                  "1999-12-31T23:00:00.000-01:00"}),
                         support::RowName<TimeCase>);

struct FieldCase {
  const char* what;
  const char* field;
  const char* written;
};

class AppendField : public testing::TestWithParam<FieldCase> {};

TEST_P(AppendField, QuotesOnlyWhatNeedsIt) {
  // The line already holds a field and its comma, so the test also shows that AppendField keeps
  // what is there and adds no separator of its own.
  std::string line = "a,";
  record::AppendField(line, GetParam().field);
  EXPECT_EQ(line, std::string("a,") + GetParam().written);
}

// A comma, a quote, a line feed or a carriage return puts the field in quotes, and a quote inside
// is doubled: say "on" becomes "say ""on""". An empty field and one with spaces at its ends stay
// bare.
INSTANTIATE_TEST_SUITE_P(Cases, AppendField,
                         testing::Values(FieldCase{"Plain", "in1_on", "in1_on"},
                                         FieldCase{"Empty", "", ""},
                                         FieldCase{"Comma", "1,5", "\"1,5\""},
                                         FieldCase{"Quote", "say \"on\"", "\"say \"\"on\"\"\""},
                                         FieldCase{"LineFeed", "two\nlines", "\"two\nlines\""},
                                         FieldCase{"CarriageReturn", "x\ry", "\"x\ry\""},
                                         FieldCase{"Space", " 5 ", " 5 "}),
                         support::RowName<FieldCase>);

TEST(ReadRecording, ReadsBackWhatWasWritten) {
  std::string text = record::HeaderLine();
  std::vector<Row> rows;
  for (std::size_t i = 0; i < 20; ++i) {
    const int n = static_cast<int>(i);
    Row row = ExampleRow();
    // Elapsed time grows by 20 ms a row, as the reader refuses a recording in which it runs back.
    row.elapsedMs = 20 * n;
    row.time += std::chrono::milliseconds(20 * n);
    row.stopButton = n % 3 == 0;
    row.inputs[i % 8].angle = n % 16;
    // Steps of 50 run from 0 to 950, inside 0..1023, and step over 184..187 (150, then 200), so
    // off is right for each of them.
    row.inputs[(i + 3) % 8].value = 50 * n;
    // Needed when the input is In4, which ExampleRow turns on: in rows 0, 8 and 16 its 187 is
    // replaced by 0, 400 and 800, and leaving it on would make the reader refuse the row.
    row.inputs[(i + 3) % 8].on = false;
    rows.push_back(row);
    text += record::RowLine(row);
  }
  const auto read = record::ReadRecording(text);
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.rows, rows);
}

struct TakenCase {
  const char* what;
  std::string text;
};

class ReadRecordingTakes : public testing::TestWithParam<TakenCase> {};

// What a spreadsheet or another tool may make of the file when it saves it again.
TEST_P(ReadRecordingTakes, TheSameRow) {
  const auto read = record::ReadRecording(GetParam().text);
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.rows.size(), 1u);
  EXPECT_EQ(read.rows[0], ExampleRow());
}

// Has no line end of its own, so that NoLineEndAtTheEnd can finish the text right after the last
// field.
const std::string kExample = RowText("2026-12-22T11:07:29.123+01:00", "40", "1");

// In the quoted case the first three fields of the header and of the row are in quotes and the
// rest are bare. The three names with their commas are 27 characters long, so substr(27) goes on
// at the comma before in1_on.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRecordingTakes,
    testing::Values(TakenCase{"AsWritten", Text({kExample})},
                    TakenCase{"LineFeedsOnly", Text({kExample}, "\n")},
                    TakenCase{"NoLineEndAtTheEnd", kHeader + "\r\n" + kExample},
                    TakenCase{"ByteOrderMark", "\xEF\xBB\xBF" + Text({kExample})},
                    TakenCase{"EveryFieldQuoted",
                              "\"time\",\"elapsed_ms\",\"stop_button\"" + kHeader.substr(27) +
                                  "\r\n" + "\"2026-12-22T11:07:29.123+01:00\",\"40\",\"1\"," +
                                  kInputs + "\r\n"}),
    support::RowName<TakenCase>);

// FormatTime writes an offset of 0 as +00:00, so Z is a form that the round trips above do not
// reach. It must give the same instant with offset 0.
TEST(ReadRecording, TakesZForUtc) {
  const auto read = record::ReadRecording(Text({RowText("2026-12-22T10:07:29.123Z", "40", "1")}));
  ASSERT_EQ(read.rows.size(), 1u);
  EXPECT_EQ(read.rows[0].time, At(k20261222T100729123Z));
  EXPECT_EQ(read.rows[0].utcOffsetMinutes, 0);
}

// The error is compared whole, so rewording a message in the reader means changing it here too.
// RecordingFileTest.cpp has a different struct of this name; the unnamed namespaces keep the two
// apart when both are linked into one program.
struct RefusedCase {
  const char* what;
  std::string text;
  std::string error;
};

class ReadRecordingRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(ReadRecordingRefuses, SayingWhereAndWhy) {
  const auto read = record::ReadRecording(GetParam().text);
  EXPECT_EQ(read.error, GetParam().error);
  EXPECT_TRUE(read.rows.empty());
}

const std::string kTime = "2026-12-22T11:07:29.123+01:00";
// Ends in ",0", so TooFewFields can cut off two characters to lose exactly one field and have 26.
const std::string kGood = RowText(kTime, "0", "0");
// In1..In8 all off at 0, but one field replaced: `field` counts from 0 within the 24.
std::string InputsWith(std::size_t field, const std::string& value) {
  // Each input has three fields in the order on, value, angle, so the index is 3 * (input - 1)
  // plus 0, 1 or 2: 4 is in2_value, 9 is in4_on and 23 is in8_angle. The index is not checked and
  // must stay below 24.
  std::vector<std::string> fields(24, "0");
  fields[field] = value;
  std::string joined;
  for (const std::string& f : fields) {
    // The comma is left out only while nothing has been joined yet, so field 0 needs a value that
    // is not empty for all 23 commas to appear.
    joined += (joined.empty() ? "" : ",") + f;
  }
  return joined;
}

// Most cases break one thing in a text that is otherwise good, so the expected message can have
// only one cause. Limits are tried one step outside: 1024 for a value, 16 for an angle, 99 after
// 100 for elapsed time. A long field is quoted up to 80 bytes, and the count in brackets is in
// bytes too: 79 + 2 + 20 gives 101, and the cut falls back to 79 because byte 80 is only the first
// half of a character. The 1100 commas are inside quotes, so they count towards the row's length
// and not as fields.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRecordingRefuses,
    testing::Values(
        RefusedCase{"Empty", "", "line 1: empty, where the header row should be"},
        RefusedCase{"WrongHeader", "time,ms\r\n" + kGood + "\r\n",
                    "line 1: not the header of a recording, which reads \"" + kHeader + "\""},
        RefusedCase{"HeaderOfAnotherCase", "TIME" + kHeader.substr(4) + "\r\n",
                    "line 1: not the header of a recording, which reads \"" + kHeader + "\""},
        RefusedCase{"TooFewFields", Text({kGood, kGood.substr(0, kGood.size() - 2)}),
                    "line 3: 26 fields where a row has 27"},
        RefusedCase{"TooManyFields", Text({kGood + ",0"}), "line 2: 28 fields where a row has 27"},
        RefusedCase{"EmptyLineBetweenRows", Text({kGood, "", kGood}), "line 3: an empty line"},
        RefusedCase{"ValueTooHigh", Text({RowText(kTime, "0", "0", InputsWith(4, "1024"))}),
                    "line 2: in2_value is \"1024\", not 0..1023"},
        RefusedCase{"ValueNegative", Text({RowText(kTime, "0", "0", InputsWith(1, "-1"))}),
                    "line 2: in1_value is \"-1\", not 0..1023"},
        RefusedCase{"ValueWithSpace", Text({RowText(kTime, "0", "0", InputsWith(7, " 5"))}),
                    "line 2: in3_value is \" 5\", not 0..1023"},
        RefusedCase{"AngleTooHigh", Text({RowText(kTime, "0", "0", InputsWith(23, "16"))}),
                    "line 2: in8_angle is \"16\", not 0..15"},
        RefusedCase{"FlagNotZeroOrOne", Text({RowText(kTime, "0", "0", InputsWith(9, "true"))}),
                    "line 2: in4_on is \"true\", not 0 or 1"},
        RefusedCase{"StopButtonTwo", Text({kGood, RowText(kTime, "5", "2")}),
                    "line 3: stop_button is \"2\", not 0 or 1"},
        RefusedCase{"OnWithAValueTheBoxCannotSend",
                    Text({RowText(kTime, "0", "0", InputsWith(0, "1"))}),
                    "line 2: in1_on is 1 with in1_value 0: the box shows an input as on exactly "
                    "when its value is 184..187"},
        RefusedCase{"OffWithAnOnValue", Text({RowText(kTime, "0", "0", InputsWith(1, "185"))}),
                    "line 2: in1_on is 0 with in1_value 185: the box shows an input as on exactly "
                    "when its value is 184..187"},
        RefusedCase{"ElapsedRunsBack",
                    Text({RowText(kTime, "100", "0"), RowText(kTime, "99", "0")}),
                    "line 3: elapsed_ms runs back from 100 to 99"},
        RefusedCase{"ElapsedNotANumber", Text({RowText(kTime, "1e3", "0")}),
                    "line 2: elapsed_ms is \"1e3\", not a whole number of milliseconds"},
        RefusedCase{"TimeWithoutOffset", Text({RowText("2026-12-22T11:07:29.123", "0", "0")}),
                    "line 2: time is \"2026-12-22T11:07:29.123\", not a time such as "
                    "2026-12-22T11:07:29.123+01:00"},
        RefusedCase{"TimeOnNoCalendarDay",
                    Text({RowText("2026-02-29T11:07:29.123+01:00", "0", "0")}),
                    "line 2: time is \"2026-02-29T11:07:29.123+01:00\", not a time such as "
                    "2026-12-22T11:07:29.123+01:00"},
        RefusedCase{"QuoteInsideAField", Text({kGood, "2026-12-22T11:07:29.1\"23+01:00,0,0"}),
                    "line 3: a quote inside an unquoted field"},
        RefusedCase{"TextAfterAClosingQuote", Text({"\"" + kTime + "\"x,0,0," + kInputs}),
                    "line 2: text after a closing quote"},
        RefusedCase{"QuoteNeverClosed", Text({kGood, "\"" + kTime + ",0,0"}),
                    "line 3: a quoted field that is never closed"},
        RefusedCase{"CarriageReturnAlone", kHeader + "\r" + kGood,
                    "line 1: a carriage return without a line feed"},
        // A row is named by the line it starts on, however many lines its quoted fields span.
        RefusedCase{"LineNumbersCountQuotedLineEnds",
                    Text({"\"two\nlines\",0,0," + kInputs, kGood}),
                    "line 2: time is \"two\nlines\", not a time such as "
                    "2026-12-22T11:07:29.123+01:00"},
        // Neither the row nor the message grows with what the file holds.
        RefusedCase{"RowLongerThanTheBound", Text({kGood, kGood + std::string(2000, ' '), kGood}),
                    "line 3: a row longer than 1024 characters"},
        RefusedCase{"QuotedFieldLongerThanTheBound",
                    Text({"\"" + std::string(1100, ',') + "\",0,0," + kInputs}),
                    "line 2: a row longer than 1024 characters"},
        RefusedCase{"NoLineEndAtAll", kHeader + std::string(5000, '7'),
                    "line 1: a row longer than 1024 characters"},
        RefusedCase{"LongFieldCutInTheMessage", Text({RowText(std::string(100, 'x'), "0", "0")}),
                    "line 2: time is \"" + std::string(80, 'x') +
                        "\"... (100 characters), not a time such as 2026-12-22T11:07:29.123+01:00"},
        // "\xC3\xA9" (an e with an acute accent) would be cut in half at the 80th byte.
        RefusedCase{
            "CutNeverSplitsACharacter",
            Text({RowText(std::string(79, 'x') + "\xC3\xA9" + std::string(20, 'x'), "0", "0")}),
            "line 2: time is \"" + std::string(79, 'x') +
                "\"... (101 characters), not a time such as 2026-12-22T11:07:29.123+01:00"}),
    support::RowName<RefusedCase>);

}  // namespace
