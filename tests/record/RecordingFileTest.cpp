// SPDX-License-Identifier: GPL-3.0-or-later
// The recording's file on disks that fail: full from the start (/dev/full), full after some rows
// (a file size limit, which needs no privileges), the folder removed under it, and files that
// cannot be made. Whatever happens, what was written before reads back whole.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "record/Recording.h"
#include "record/RecordingFile.h"
#include "tests/support/RowName.h"
#include "tests/support/ScratchFolder.h"

namespace {

using support::PrintTo;

namespace fs = std::filesystem;
using record::RecordingFile;

record::Row NumberedRow(int n) {
  record::Row row;
  row.elapsedMs = 20 * n;
  row.inputs[2].value = n % 1024;
  row.inputs[1].angle = n % 16;
  return row;
}

std::string Rows(int from, int count) {
  std::string text;
  for (int n = from; n < from + count; ++n) {
    text += record::RowLine(NumberedRow(n));
  }
  return text;
}

std::vector<record::Row> ExpectedRows(int count) {
  std::vector<record::Row> rows;
  for (int n = 0; n < count; ++n) {
    rows.push_back(NumberedRow(n));
  }
  return rows;
}

TEST(RecordingFile, WritesTheHeaderAndRowsInPlace) {
  const support::ScratchFolder folder("recording");
  const std::string path = folder.File("run, \"one\".csv");
  RecordingFile file;
  ASSERT_EQ(file.Create(path), "");
  // Each write is on the disk when it returns: a reader sees it while the file is still open.
  EXPECT_EQ(record::ReadRecordingFile(path).error, "");
  ASSERT_EQ(file.Write(Rows(0, 3)), "");
  EXPECT_EQ(record::ReadRecordingFile(path).rows, ExpectedRows(3));
  ASSERT_EQ(file.Write(Rows(3, 2)), "");
  EXPECT_EQ(file.Close(), "");
  const auto read = record::ReadRecordingFile(path);
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.rows, ExpectedRows(5));
  // Nothing but the named file.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

TEST(RecordingFile, EmptiesAFileThatWasThere) {
  const support::ScratchFolder folder("recording");
  const std::string path = folder.File("r.csv");
  {
    RecordingFile first;
    ASSERT_EQ(first.Create(path), "");
    ASSERT_EQ(first.Write(Rows(0, 10)), "");
  }
  RecordingFile second;
  ASSERT_EQ(second.Create(path), "");
  ASSERT_EQ(second.Write(Rows(0, 1)), "");
  EXPECT_EQ(record::ReadRecordingFile(path).rows, ExpectedRows(1));
}

// Appending keeps what the file held, and makes a file where there is none.
TEST(RecordingFile, AppendsToWhatWasThere) {
  const support::ScratchFolder folder("recording");
  const std::string path = folder.File("log.txt");
  for (const char* text : {"one\n", "two\n"}) {
    RecordingFile file;
    ASSERT_EQ(file.Append(path), "");
    ASSERT_EQ(file.Write(text), "");
    ASSERT_EQ(file.Close(), "");
  }
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one\ntwo\n");
}

// Runs `body` in a child process whose files may grow to `limit` bytes; true when it returned
// true.
bool UnderAFileSizeLimit(std::size_t limit, const std::function<bool()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit size{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A disk full from the start: not even the header fits, and none of it stays behind.
TEST(RecordingFile, FullDisk) {
  const support::ScratchFolder folder("recording");
  const std::string path = folder.File("r.csv");
  EXPECT_TRUE(UnderAFileSizeLimit(10, [&] {
    RecordingFile file;
    return file.Create(path) == "cannot write to " + path + ": File too large" &&
           file.Write(Rows(0, 1)) == path + " is not open for writing";
  }));
  EXPECT_EQ(fs::file_size(path), 0u);
}

// A file size limit stands in for a disk that fills up while rows are written: the write that
// crosses it fails half done, and the half row must not stay behind.
TEST(RecordingFile, DiskFullAfterSomeRows) {
  const support::ScratchFolder folder("recording");
  const std::string path = folder.File("r.csv");
  const std::size_t limit = record::HeaderLine().size() + Rows(0, 4).size() + 10;
  EXPECT_TRUE(UnderAFileSizeLimit(limit, [&] {
    RecordingFile file;
    return file.Create(path).empty() && file.Write(Rows(0, 2)).empty() &&
           file.Write(Rows(2, 2)).empty() &&
           file.Write(Rows(4, 2)) == "cannot write to " + path + ": File too large" &&
           file.Write(Rows(6, 1)) == path + " is not open for writing";
  })) << "a write succeeded or failed against the limit";
  const auto read = record::ReadRecordingFile(path);
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.rows, ExpectedRows(4));
}

// A disk that fills while lines are appended: the cut goes back to the last whole write, never
// into what the file held before.
TEST(RecordingFile, DiskFullWhileAppending) {
  const support::ScratchFolder folder("recording");
  const std::string path = folder.File("log.txt");
  const std::string before(100, 'b');
  {
    std::ofstream out(path);
    out << before;
  }
  EXPECT_TRUE(UnderAFileSizeLimit(before.size() + 15, [&] {
    RecordingFile file;
    return file.Append(path).empty() && file.Write("line one\n").empty() &&
           file.Write("line two\n") == "cannot write to " + path + ": File too large";
  }));
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before + "line one\n");
}

TEST(RecordingFile, FolderRemovedUnderIt) {
  const support::ScratchFolder folder("recording");
  const fs::path inner = folder.Path() / "session";
  fs::create_directory(inner);
  const std::string path = (inner / "r.csv").string();
  RecordingFile file;
  ASSERT_EQ(file.Create(path), "");
  ASSERT_EQ(file.Write(Rows(0, 1)), "");
  fs::remove_all(inner);
  EXPECT_EQ(file.Write(Rows(1, 1)),
            path + " is gone: its folder was removed, or the file deleted or replaced");
  EXPECT_EQ(file.Write(Rows(2, 1)), path + " is not open for writing");
}

TEST(RecordingFile, FileReplacedUnderIt) {
  const support::ScratchFolder folder("recording");
  const std::string path = folder.File("r.csv");
  RecordingFile file;
  ASSERT_EQ(file.Create(path), "");
  fs::rename(path, folder.File("moved.csv"));
  EXPECT_NE(file.Write(Rows(0, 1)), "");
}

// A path the writer or the reader must refuse, and why.
struct RefusedCase {
  const char* what;
  std::string path;  // under the scratch folder when relative; "fifo" and "a folder" are made there
  std::string reason;
};

// A scratch folder holding a FIFO and a folder, and the case's path in it.
class RefusedPath : public testing::TestWithParam<RefusedCase> {
 protected:
  RefusedPath() {
    fs::create_directory(folder_.Path() / "a folder");
    EXPECT_EQ(::mkfifo(folder_.File("fifo").c_str(), 0600), 0);
  }
  std::string Path() const {
    return GetParam().path.starts_with("/") ? GetParam().path : folder_.File(GetParam().path);
  }

 private:
  const support::ScratchFolder folder_{"recording"};
};

class CreateRefused : public RefusedPath {};

// Creating and appending refuse alike.
TEST_P(CreateRefused, SaysWhy) {
  const std::string path = Path();
  RecordingFile file;
  EXPECT_EQ(file.Create(path), "cannot create " + path + ": " + GetParam().reason);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Write(Rows(0, 1)), path + " is not open for writing");
  EXPECT_EQ(file.Append(path), "cannot open " + path + ": " + GetParam().reason);
  EXPECT_FALSE(file.IsOpen());
}

// A pipe without a reader would hold the writer in open() for ever; the rows the window counts
// would go nowhere.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateRefused,
    testing::Values(RefusedCase{"NoSuchFolder", "missing/r.csv", "No such file or directory"},
                    RefusedCase{"AFolder", "a folder", "Is a directory"},
                    RefusedCase{"APipe", "fifo", std::string(record::kNotARegularFile)},
                    RefusedCase{"ADevice", "/dev/null", std::string(record::kNotARegularFile)}),
    support::RowName<RefusedCase>);

TEST(RecordingFile, NoPermission) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root may write anywhere";
  }
  const support::ScratchFolder folder("recording");
  fs::permissions(folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);
  const std::string path = folder.File("r.csv");
  RecordingFile file;
  EXPECT_EQ(file.Create(path), "cannot create " + path + ": Permission denied");
  fs::permissions(folder.Path(), fs::perms::owner_all);
}

class ReadRecordingFileRefuses : public RefusedPath {};

// Only a regular file is read: a device would be read without end, and a pipe nobody writes to
// would be waited on for ever (a test that hangs here has failed).
TEST_P(ReadRecordingFileRefuses, SayingWhy) {
  const std::string path = Path();
  const record::Reading reading = record::ReadRecordingFile(path);
  EXPECT_EQ(reading.error, "cannot read " + path + ": " + GetParam().reason);
  EXPECT_TRUE(reading.rows.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRecordingFileRefuses,
    testing::Values(RefusedCase{"Missing", "r.csv", "No such file or directory"},
                    RefusedCase{"Folder", "/", "not a regular file, but a folder"},
                    RefusedCase{"Zero", "/dev/zero",
                                "not a regular file, but a device, a pipe or a socket"},
                    RefusedCase{"FifoWithoutWriter", "fifo",
                                "not a regular file, but a device, a pipe or a socket"}),
    support::RowName<RefusedCase>);

// A regular file is read a block at a time: far past the bound of a row it is refused at the
// row's line, without reading on.
TEST(ReadRecordingFile, ReadsInBlocks) {
  const support::ScratchFolder folder("recording");
  const std::string path = folder.File("r.csv");
  std::string text = record::HeaderLine();
  std::vector<record::Row> rows(2000);  // some 200 kB, several blocks
  for (std::size_t n = 0; n < rows.size(); ++n) {
    rows[n].elapsedMs = static_cast<std::int64_t>(20 * n);
    rows[n].inputs[n % 8].angle = static_cast<int>(n % 16);
    text += record::RowLine(rows[n]);
  }
  {
    RecordingFile file;
    ASSERT_EQ(file.Create(path), "");
    ASSERT_EQ(file.Write(text.substr(record::HeaderLine().size())), "");
  }
  EXPECT_EQ(record::ReadRecordingFile(path).rows, rows);
  fs::resize_file(path, fs::file_size(path) + 64 * 1024 * 1024);  // a hole of zero bytes
  EXPECT_EQ(record::ReadRecordingFile(path).error, "line 2002: a row longer than 1024 characters");
}

// pandas and Python's csv module, where the machine has them, read the file as it is.
TEST(RecordingFile, OpensInPython) {
  if (std::system("python3 -c '' 2>/dev/null") != 0) {
    GTEST_SKIP() << "no python3";
  }
  const support::ScratchFolder folder("recording");
  const std::string path = folder.File("r.csv");
  {
    RecordingFile file;
    ASSERT_EQ(file.Create(path), "");
    ASSERT_EQ(file.Write(Rows(0, 3)), "");
  }
  const std::string check =
      "python3 -c 'import csv,sys\n"
      "rows = list(csv.DictReader(open(sys.argv[1], newline=\"\")))\n"
      "assert len(rows) == 3 and len(rows[0]) == 27, rows\n"
      "assert rows[2][\"in3_value\"] == \"2\" and rows[2][\"elapsed_ms\"] == \"40\"\n"
      "try:\n"
      "  import pandas\n"
      "except ImportError:\n"
      "  sys.exit(0)\n"
      "frame = pandas.read_csv(sys.argv[1], parse_dates=[\"time\"])\n"
      "assert list(frame[\"in2_angle\"]) == [0, 1, 2], frame\n"
      "assert str(frame[\"in1_value\"].dtype) == \"int64\"\n"
      "assert str(frame[\"time\"].dtype).startswith(\"datetime64\"), frame.dtypes\n"
      "' '" +
      path + "'";
  EXPECT_EQ(std::system(check.c_str()), 0);
}

}  // namespace
