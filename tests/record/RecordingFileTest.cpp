// SPDX-License-Identifier: GPL-3.0-or-later
// The recording's file on disks that fail: full from the start (/dev/full), full after some rows
// (a file size limit, which needs no privileges), the folder removed under it, and files that
// cannot be made. Whatever happens, what was written before reads back whole.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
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

TEST(RecordingFile, FullDisk) {
  RecordingFile file;
  EXPECT_EQ(file.Create("/dev/full"), "cannot write to /dev/full: No space left on device");
  EXPECT_EQ(file.Write(Rows(0, 1)), "/dev/full is not open for writing");
}

// A file size limit stands in for a disk that fills up while rows are written: the write that
// crosses it fails half done, and the half row must not stay behind.
TEST(RecordingFile, DiskFullAfterSomeRows) {
  const support::ScratchFolder folder("recording");
  const std::string path = folder.File("r.csv");
  const std::size_t limit = record::HeaderLine().size() + Rows(0, 4).size() + 10;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit size{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &size);
    RecordingFile file;
    bool right = file.Create(path).empty() && file.Write(Rows(0, 2)).empty() &&
                 file.Write(Rows(2, 2)).empty() &&
                 file.Write(Rows(4, 2)) == "cannot write to " + path + ": File too large" &&
                 file.Write(Rows(6, 1)) == path + " is not open for writing";
    ::_exit(right ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a write succeeded or failed against the limit";
  const auto read = record::ReadRecordingFile(path);
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.rows, ExpectedRows(4));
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

struct CreateCase {
  const char* what;
  std::string path;  // under the scratch folder
  std::string reason;
};

class CreateRefused : public testing::TestWithParam<CreateCase> {};

TEST_P(CreateRefused, SaysWhy) {
  const support::ScratchFolder folder("recording");
  fs::create_directory(folder.Path() / "a folder");
  const std::string path = folder.File(GetParam().path);
  RecordingFile file;
  EXPECT_EQ(file.Create(path), "cannot create " + path + ": " + GetParam().reason);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Write(Rows(0, 1)), path + " is not open for writing");
}

INSTANTIATE_TEST_SUITE_P(Cases, CreateRefused,
                         testing::Values(CreateCase{"NoSuchFolder", "missing/r.csv",
                                                    "No such file or directory"},
                                         CreateCase{"AFolder", "a folder", "Is a directory"}),
                         support::RowName<CreateCase>);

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

TEST(ReadRecordingFile, AFileThatCannotBeRead) {
  EXPECT_EQ(record::ReadRecordingFile("/nonexistent/r.csv").error,
            "cannot read /nonexistent/r.csv: No such file or directory");
  EXPECT_EQ(record::ReadRecordingFile("/").error, "cannot read /: Is a directory");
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
