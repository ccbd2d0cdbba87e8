// SPDX-License-Identifier: GPL-3.0-or-later
// The words for a port that would not open, from what the system says of the device.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/OpenHints.h"
#include "platform/SerialPort.h"
#include "tests/support/RowName.h"

namespace {

using support::PrintTo;

// Feeds fixed facts about a port to the functions that word a failed open, and compares whole
// sentences, so changing one character of the wording fails a row here. Each group has a row
// struct, an empty fixture that carries the row, one parameterized test and a table; the test
// hands the row's inputs to a single function and checks the result against the row's last field.
// No port is opened, so owners, modes and kinds of file are made up in the rows. The shared texts
// name ttyUSB0, which must stay the name that the permission test passes in.
const std::string kJoinDialout =
    "No permission to open ttyUSB0: add your user to the group dialout, which owns the port (sudo "
    "usermod -aG dialout $USER), then log in again.";

std::string OnlyOwner(const std::string& owner) {
  return "No permission to open ttyUSB0: only its owner, " + owner +
         ", may open it; ask the administrator to grant you access (for a USB adapter, a udev "
         "rule).";
}

// The mode holds the permission bits alone, since the test adds the character device type. Owner
// and group are already text, so an id without a name appears as its digits.
struct PermissionCase {
  const char* what;
  std::string owner;
  std::string group;
  unsigned mode;
  std::string hint;
};

class PermissionHint : public testing::TestWithParam<PermissionCase> {};

TEST_P(PermissionHint, NamesTheGroupOnlyWhereJoiningItWouldHelp) {
  const PermissionCase& row = GetParam();
  EXPECT_EQ(platform::PermissionHint("ttyUSB0", row.owner, row.group, S_IFCHR | row.mode),
            row.hint);
}

// Joining the group is advised only where the group digit grants both reading and writing: 0660,
// 0670 and 0664 qualify, while 0640 grants reading alone, 0620 writing alone, and 0600 and 0000
// neither. The group root is never advised, even at 0660. Every refused row falls back to naming
// the owner, including 0000, where the owner has no bits either.
INSTANTIATE_TEST_SUITE_P(
    Table, PermissionHint,
    testing::Values(PermissionCase{"SerialPortOfDialout", "root", "dialout", 0660, kJoinDialout},
                    PermissionCase{"GroupMayAlsoRunIt", "root", "dialout", 0670, kJoinDialout},
                    PermissionCase{"OthersMayReadToo", "root", "dialout", 0664, kJoinDialout},
                    PermissionCase{"GroupRoot", "root", "root", 0660, OnlyOwner("root")},
                    PermissionCase{"GroupMayOnlyRead", "root", "shadow", 0640, OnlyOwner("root")},
                    PermissionCase{"AnotherUsersTerminal", "ana", "tty", 0620, OnlyOwner("ana")},
                    PermissionCase{"OwnerAlone", "ana", "ana", 0600, OnlyOwner("ana")},
                    PermissionCase{"NobodyAtAll", "root", "dialout", 0000, OnlyOwner("root")},
                    PermissionCase{
                        "NamesUnknownAreNumbers", "1234", "5678", 0660,
                        "No permission to open ttyUSB0: add your user to the group 5678, which "
                        "owns the port (sudo usermod -aG 5678 $USER), then log in again."}),
    support::RowName<PermissionCase>);

struct NoPortCase {
  const char* what;
  std::string name;
  std::string reason;
};

class NoPortReason : public testing::TestWithParam<NoPortCase> {};

TEST_P(NoPortReason, SaysThereIsNoSuchPortAndForAnAdapterToPlugItIn) {
  EXPECT_EQ(platform::NoPortReason(GetParam().name), GetParam().reason);
}

// Starts with a space because it is appended to a finished sentence. As a char array it cannot be
// added to a literal, hence the std::string around the left operand in the rows.
constexpr char kPlugIn[] = " Check that the USB adapter is plugged in.";

// The advice to plug in hangs on the last part of the name: /dev/ttyACM1 gets it, but
// /tmp/ttyUSB/box does not, as only its folder looks like an adapter. The name is repeated as it
// was given, with or without its folder, and an empty name gets a sentence of its own.
INSTANTIATE_TEST_SUITE_P(
    Table, NoPortReason,
    testing::Values(
        NoPortCase{"Com", "COM5", "There is no port COM5."},
        NoPortCase{"UsbBare", "ttyUSB0", std::string("There is no port ttyUSB0.") + kPlugIn},
        NoPortCase{"AcmPath", "/dev/ttyACM1",
                   std::string("There is no port /dev/ttyACM1.") + kPlugIn},
        NoPortCase{"UsbOnlyInTheFolder", "/tmp/ttyUSB/box", "There is no port /tmp/ttyUSB/box."},
        NoPortCase{"Serial", "/dev/ttyS7", "There is no port /dev/ttyS7."},
        NoPortCase{"Empty", "", "No port is named: type one or pick one from the list."}),
    support::RowName<NoPortCase>);

struct NotAPortCase {
  const char* what;
  platform::NotAPort kind;
  std::string reason;
};

class NotAPortReason : public testing::TestWithParam<NotAPortCase> {};

TEST_P(NotAPortReason, SaysWhatTheNameLeadsTo) {
  // The two escaped bytes are one non-ASCII letter in UTF-8; they must come through unchanged in
  // each sentence.
  EXPECT_EQ(platform::NotAPortReason("/tmp/p\xC3\xA9", GetParam().kind), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NotAPortReason,
    testing::Values(NotAPortCase{"Folder", platform::NotAPort::kFolder,
                                 "/tmp/p\xC3\xA9 is a folder, not a serial port."},
                    NotAPortCase{"RegularFile", platform::NotAPort::kRegularFile,
                                 "/tmp/p\xC3\xA9 is a regular file, not a serial port."},
                    NotAPortCase{"Pipe", platform::NotAPort::kPipe,
                                 "/tmp/p\xC3\xA9 is a pipe, not a serial port."},
                    NotAPortCase{"Socket", platform::NotAPort::kSocket,
                                 "/tmp/p\xC3\xA9 is a socket, not a serial port."},
                    NotAPortCase{"OtherDevice", platform::NotAPort::kOtherDevice,
                                 "/tmp/p\xC3\xA9 is not a serial port."}),
    support::RowName<NotAPortCase>);

struct NameProblemCase {
  const char* what;
  std::string name;
  // Length of the resolved path, not of the name: ttyUSB0 has 7 bytes, and /dev/ in front makes
  // 12.
  std::size_t pathBytes;
  std::string problem;
};

class NameProblem : public testing::TestWithParam<NameProblemCase> {};

// The bound is the system's (tested with the port on each system); here, where it falls.
TEST_P(NameProblem, RefusesANulAndAPathBeyondTheBound) {
  // The bound of 12 is inclusive and is compared with the path's length. An empty result means
  // that the name is acceptable.
  EXPECT_EQ(platform::NameProblem(GetParam().name, GetParam().pathBytes, 12), GetParam().problem);
}

constexpr char kNul[] = "A port name cannot hold a NUL character.";

// OneOver is refused for its 13 path bytes, yet the message counts the 8 bytes of the name the
// user typed. NulBeforeTheBound breaks both rules, with 25 bytes against 12, and shows that the
// NUL is reported first. The NUL names are built with an explicit length, because a string made
// from a plain literal would end at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, NameProblem,
    testing::Values(NameProblemCase{"AtTheBound", "ttyUSB0", 12, ""},
                    NameProblemCase{"OneOver", "ttyUSB00", 13,
                                    "The port name is too long for the system: 8 bytes."},
                    NameProblemCase{"NulFirst", std::string("\0", 1), 6, kNul},
                    NameProblemCase{"NulInside", std::string("tty\0S0", 6), 11, kNul},
                    NameProblemCase{"NulBeforeTheBound", std::string(20, '\0'), 25, kNul},
                    NameProblemCase{"Empty", "", 5, ""}),
    support::RowName<NameProblemCase>);

}  // namespace
