// SPDX-License-Identifier: GPL-3.0-or-later
// The termios port on real pseudo-terminals.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "device/Protocol.h"
#include "platform/OpenHints.h"
#include "platform/SerialPort.h"
#include "tests/support/PtyBox.h"
#include "tests/support/RowName.h"
#include "tests/support/ScratchFolder.h"

namespace {

using device::ByteString;
using device::SerialPort;
using support::PrintTo;
using testing::HasSubstr;
using namespace std::chrono_literals;

constexpr uid_t kNobody = 65534;

// A port opened and set up as the link sets it up.
std::unique_ptr<SerialPort> OpenSetUp(const std::string& name) {
  auto port = platform::CreateSerialPort();
  EXPECT_TRUE(port->Open(name).opened);
  EXPECT_TRUE(port->ReadSettings());
  EXPECT_TRUE(port->ApplyLineSettings());
  EXPECT_TRUE(port->ApplyTimeouts());
  return port;
}

// Reads until `count` bytes have come; a guard ends the wait for bytes that never come.
ByteString ReadFromPort(SerialPort& port, std::size_t count) {
  ByteString got(count);
  std::size_t have = 0;
  const auto guard = std::chrono::steady_clock::now() + 5s;
  while (have < count && std::chrono::steady_clock::now() < guard) {
    have += port.Read({got.data() + have, count - have}, 100);
  }
  got.resize(have);
  return got;
}

// Runs `job` in a child process and returns what it returned, or nothing when the child could
// not become another user. When the tests run as root the child runs as the user nobody, since
// root passes the very checks under test (file permissions, a tty's exclusive mode).
std::optional<std::string> RunAsOtherUser(const std::function<std::string()>& job) {
  std::array<int, 2> pipe{};
  if (::pipe(pipe.data()) != 0) {
    return std::nullopt;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe[0]);
    if (::geteuid() != 0 ||
        (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0)) {
      const std::string report = "=" + job();
      [[maybe_unused]] const ssize_t ignored = ::write(pipe[1], report.data(), report.size());
    }
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string report;
  std::array<char, 512> chunk;
  ssize_t count = 0;
  while ((count = ::read(pipe[0], chunk.data(), chunk.size())) > 0) {
    report.append(chunk.data(), static_cast<std::size_t>(count));
  }
  ::close(pipe[0]);
  ::waitpid(pid, nullptr, 0);
  if (!report.starts_with("=")) {
    return std::nullopt;
  }
  return report.substr(1);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

TEST(PosixSerialPort, AllByteValuesCrossBothWaysUnchanged) {
  support::PtyBox box;
  auto port = OpenSetUp(box.SlavePath());
  ByteString all(256);
  std::iota(all.begin(), all.end(), std::uint8_t{0});

  // Box to port first: an echo left on would reach the box ahead of the port's own bytes.
  ASSERT_TRUE(box.Write(all));
  EXPECT_EQ(ReadFromPort(*port, all.size()), all);
  EXPECT_EQ(port->Write(all), all.size());
  EXPECT_EQ(box.ReadExactly(all.size(), 5s), all);
}

TEST(PosixSerialPort, LineIsRaw9600EightNoneOneAndTheRestStaysAsRead) {
  support::PtyBox box;
  // A look at the tty from outside, also to leave it as a previous user might: two stop bits,
  // hardware flow control, another speed.
  const FileDescriptor outside(::open(box.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_GE(outside.Get(), 0);
  termios left{};
  ASSERT_EQ(::tcgetattr(outside.Get(), &left), 0);
  left.c_cflag |= CSTOPB | CRTSCTS;
  left.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
  ASSERT_EQ(::cfsetspeed(&left, B38400), 0);
  ASSERT_EQ(::tcsetattr(outside.Get(), TCSANOW, &left), 0);

  auto port = OpenSetUp(box.SlavePath());
  termios now{};
  ASSERT_EQ(::tcgetattr(outside.Get(), &now), 0);

  EXPECT_EQ(::cfgetispeed(&now), speed_t{B9600});
  EXPECT_EQ(::cfgetospeed(&now), speed_t{B9600});
  EXPECT_EQ(now.c_cflag & CSIZE, tcflag_t{CS8});
  EXPECT_EQ(now.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_EQ(now.c_cflag & (CREAD | CLOCAL), tcflag_t{CREAD | CLOCAL});
  EXPECT_EQ(now.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(now.c_iflag & (ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | PARMRK), 0u);
  EXPECT_EQ(now.c_oflag & OPOST, 0u);
  EXPECT_EQ(now.c_cc[VMIN], 0);
  EXPECT_EQ(now.c_cc[VTIME], 0);
  // Everything else stays as it was found.
  EXPECT_NE(now.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(now.c_cflag & HUPCL, left.c_cflag & HUPCL);
  EXPECT_EQ(now.c_cc[VINTR], left.c_cc[VINTR]);
}

struct CloseRow {
  const char* what;
  bool byDestructor;
};

class ClosingTheLine : public testing::TestWithParam<CloseRow> {};

// A terminal opened by mistake, or shared with a terminal program, is not left at 9600 baud raw.
TEST_P(ClosingTheLine, GivesBackTheSettingsTheLineHadWhenOpened) {
  support::PtyBox box;
  const FileDescriptor outside(::open(box.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_GE(outside.Get(), 0);
  termios found{};
  ASSERT_EQ(::tcgetattr(outside.Get(), &found), 0);
  found.c_cflag |= CSTOPB | CRTSCTS;
  found.c_cc[VMIN] = 4;
  found.c_cc[VTIME] = 2;
  ASSERT_EQ(::cfsetspeed(&found, B38400), 0);
  ASSERT_EQ(::tcsetattr(outside.Get(), TCSANOW, &found), 0);
  ASSERT_EQ(::tcgetattr(outside.Get(), &found), 0);  // what the driver kept of it

  auto port = OpenSetUp(box.SlavePath());
  const ByteString closing = {0x90, 0xFF};
  ASSERT_EQ(port->Write(closing), closing.size());
  if (GetParam().byDestructor) {
    port.reset();
  } else {
    port->Close();
  }
  EXPECT_EQ(box.ReadExactly(closing.size(), 5s), closing);

  termios now{};
  ASSERT_EQ(::tcgetattr(outside.Get(), &now), 0);
  EXPECT_EQ(now.c_iflag, found.c_iflag);
  EXPECT_EQ(now.c_oflag, found.c_oflag);
  EXPECT_EQ(now.c_cflag, found.c_cflag);
  EXPECT_EQ(now.c_lflag, found.c_lflag);
  EXPECT_EQ(::cfgetispeed(&now), ::cfgetispeed(&found));
  EXPECT_EQ(::cfgetospeed(&now), ::cfgetospeed(&found));
  EXPECT_TRUE(std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(found.c_cc)));
}

INSTANTIATE_TEST_SUITE_P(PosixSerialPort, ClosingTheLine,
                         testing::Values(CloseRow{"ClosedByClose", false},
                                         CloseRow{"ClosedByTheDestructor", true}),
                         support::RowName<CloseRow>);

TEST(PosixSerialPort, SecondOpenerIsRefusedUntilTheFirstCloses) {
  support::PtyBox box;
  auto first = platform::CreateSerialPort();
  ASSERT_TRUE(first->Open(box.SlavePath()).opened);

  auto second = platform::CreateSerialPort();
  const auto refused = second->Open(box.SlavePath());
  EXPECT_FALSE(refused.opened);
  EXPECT_THAT(refused.detail, HasSubstr(box.SlavePath() + " is in use by another program"));

  first->Close();
  EXPECT_TRUE(second->Open(box.SlavePath()).opened);
}

// A USB adapter's stable name is a link in a folder of the system's; here a scratch folder holds
// links to two terminals, and the port finds the one to its own, whatever name it was opened by.
TEST(PosixSerialPort, StableNameIsTheFoldersLinkToTheDeviceOpened) {
  support::PtyBox box;
  support::PtyBox other;
  support::ScratchFolder folder;
  const std::string stable = folder.File("usb-Lego_Control_Box_A1-if00-port0");
  const std::string otherLink = folder.File("usb-Other_B2-if00-port0");
  ASSERT_EQ(::symlink(box.SlavePath().c_str(), stable.c_str()), 0);
  ASSERT_EQ(::symlink(other.SlavePath().c_str(), otherLink.c_str()), 0);
  ASSERT_EQ(::symlink("/nowhere", folder.File("usb-Dangling").c_str()), 0);
  std::ofstream(folder.File("a-regular-file")) << "x";

  auto port = platform::CreateSerialPort(folder.Path().string());
  EXPECT_EQ(port->StableName(), "");  // not open
  ASSERT_TRUE(port->Open(box.SlavePath()).opened);
  EXPECT_EQ(port->StableName(), stable);
  port->Close();
  EXPECT_EQ(port->StableName(), "");

  ASSERT_TRUE(port->Open(stable).opened);  // opened by its stable name already
  EXPECT_EQ(port->StableName(), "");
  port->Close();

  auto noFolder = platform::CreateSerialPort(folder.File("missing"));
  ASSERT_TRUE(noFolder->Open(box.SlavePath()).opened);
  EXPECT_EQ(noFolder->StableName(), "");
}

// A program that takes no lock is kept out by the tty's exclusive mode. The box's own descriptor
// keeps the tty open, so the mode would outlive the port's close unless the port released it.
TEST(PosixSerialPort, ProgramWithoutTheLockIsRefusedUntilThePortCloses) {
  support::PtyBox box;
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(box.SlavePath().c_str(), kNobody, kNobody), 0);
  }
  const auto openPlainly = [&]() -> std::string {
    const int fd = ::open(box.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    return fd >= 0 ? "opened" : std::strerror(errno);
  };
  auto port = platform::CreateSerialPort();
  ASSERT_TRUE(port->Open(box.SlavePath()).opened);
  EXPECT_EQ(RunAsOtherUser(openPlainly), std::strerror(EBUSY));
  port->Close();
  EXPECT_EQ(RunAsOtherUser(openPlainly), "opened");
}

TEST(PosixSerialPort, AWriteTakesWhatFitsWithoutWaitingAndDiscardMakesRoom) {
  support::PtyBox box;
  box.SetDrainRate(0);
  auto port = OpenSetUp(box.SlavePath());
  // Far more than the kernel buffers between the two ends of a box that does not read.
  ByteString bytes(256 * 1024);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i % 251);
  }
  std::size_t taken = port->Write(bytes);
  EXPECT_GT(taken, 0u);
  // The kernel moves what it took on in the background and may find room for a little more;
  // then it is full, and a write returns empty instead of waiting for room.
  bool refused = false;
  for (int i = 0; i < 200 && !refused; ++i) {
    const std::size_t more = port->Write(bytes);
    taken += more;
    refused = more == 0;
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(refused);
  EXPECT_LT(taken, bytes.size());

  port->DiscardOutput();
  EXPECT_GT(port->Write(ByteString{0x90, 0xFF}), 0u);
  box.SetDrainRate(support::PtyBox::kAsFastAsItCan);
  // The box gets the start of what was taken, less what the port dropped, then the new bytes.
  const ByteString heard = box.ReadExactly(SIZE_MAX, 500ms);
  ASSERT_GE(heard.size(), 2u);
  EXPECT_LT(heard.size() - 2, taken);
  EXPECT_TRUE(std::equal(heard.begin(), heard.end() - 2, bytes.begin()));
  EXPECT_EQ(ByteString(heard.end() - 2, heard.end()), (ByteString{0x90, 0xFF}));
}

// The words themselves are the hint's table test; this is the road from the device's owner to them.
TEST(PosixSerialPort, NoPermissionSaysWhoMayOpenTheDeviceInTheLogAndBesideTheMessage) {
  std::string path = testing::TempDir() + "vantorel-port-XXXXXX";
  const FileDescriptor file(::mkstemp(path.data()));
  ASSERT_GE(file.Get(), 0);
  ASSERT_EQ(::fchmod(file.Get(), 0660), 0);
  struct stat info {};
  ASSERT_EQ(::fstat(file.Get(), &info), 0);
  const passwd* owner = ::getpwuid(info.st_uid);
  const group* group = ::getgrgid(info.st_gid);
  ASSERT_NE(owner, nullptr);
  ASSERT_NE(group, nullptr);
  const std::string expected =
      platform::PermissionHint(path, owner->pw_name, group->gr_name, info.st_mode);

  const auto result = RunAsOtherUser([&] {
    const auto opened = platform::CreateSerialPort()->Open(path);
    return opened.opened ? std::string("opened") : opened.detail + "|" + opened.reason;
  });
  ::unlink(path.c_str());

  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, expected + "|" + expected);
  EXPECT_THAT(expected, HasSubstr("No permission to open " + path));
}

// A path of exactly `bytes` bytes under a folder that does not exist, in parts short enough to be
// file names.
std::string LongPath(std::size_t bytes) {
  std::string path = "/vantorel-no-folder";
  while (path.size() < bytes) {
    path += path.size() % 100 == 0 ? '/' : 'a';
  }
  return path;
}

struct NoPortCase {
  const char* what;
  std::string name;
  std::string reason;  // beside the message
};

class NoPort : public testing::TestWithParam<NoPortCase> {};

// The words are the hints' table test; these are the roads from what a name leads to to them.
void ExpectNoPortWithOnlyAReason(const std::string& name, const std::string& reason) {
  auto port = platform::CreateSerialPort();
  const auto result = port->Open(name);
  EXPECT_FALSE(result.opened);
  EXPECT_EQ(result.detail, "");
  EXPECT_EQ(result.reason, reason);

  std::array<std::uint8_t, 4> bytes{};
  EXPECT_FALSE(port->ReadSettings());
  EXPECT_FALSE(port->ApplyLineSettings());
  EXPECT_FALSE(port->ApplyTimeouts());
  EXPECT_EQ(port->Read(bytes), 0u);
  EXPECT_EQ(port->Write(bytes), 0u);
}

TEST_P(NoPort, FailsWithoutALogLineAndLeavesNothingOpen) {
  ExpectNoPortWithOnlyAReason(GetParam().name, GetParam().reason);
}

using platform::NoPortReason;
using platform::NotAPort;
using platform::NotAPortReason;
using platform::TooLongReason;

INSTANTIATE_TEST_SUITE_P(
    Names, NoPort,
    testing::Values(
        NoPortCase{"MissingPath", "/dev/vantorel-no-such-port",
                   NoPortReason("/dev/vantorel-no-such-port")},
        NoPortCase{"MissingBareName", "vantorel-no-such-port",
                   NoPortReason("vantorel-no-such-port")},
        NoPortCase{"MissingAdapter", "ttyUSB97", NoPortReason("ttyUSB97")},
        NoPortCase{"MissingFolder", "/dev/vantorel-no-folder/ttyACM0",
                   NoPortReason("/dev/vantorel-no-folder/ttyACM0")},
        NoPortCase{"Com0", "COM0", NoPortReason("COM0")}, NoPortCase{"Empty", "", NoPortReason("")},
        NoPortCase{"Folder", "/", NotAPortReason("/", NotAPort::kFolder)},
        NoPortCase{"FolderByBareName", "pts", NotAPortReason("pts", NotAPort::kFolder)},
        NoPortCase{"DevNull", "/dev/null", NotAPortReason("/dev/null", NotAPort::kOtherDevice)},
        NoPortCase{"DevZeroByBareName", "zero", NotAPortReason("zero", NotAPort::kOtherDevice)},
        // Cut at the NUL, the name would open /dev/null.
        NoPortCase{"NulInside", std::string("/dev/null\0x", 11),
                   "A port name cannot hold a NUL character."},
        NoPortCase{"NulAtTheEnd", std::string("ttyS0\0", 6),
                   "A port name cannot hold a NUL character."},
        NoPortCase{"HundredThousandBytes", std::string(100000, 'x'),
                   TooLongReason(std::string(100000, 'x'))},
        NoPortCase{"PathOneByteOverTheBound", LongPath(PATH_MAX),
                   TooLongReason(LongPath(PATH_MAX))},
        NoPortCase{"PathAtTheBound", LongPath(PATH_MAX - 1), NoPortReason(LongPath(PATH_MAX - 1))},
        NoPortCase{"PartLongerThanAName", "/tmp/" + std::string(NAME_MAX + 1, 'x'),
                   TooLongReason("/tmp/" + std::string(NAME_MAX + 1, 'x'))}),
    support::RowName<NoPortCase>);

TEST(PosixSerialPort, WhatIsNoPortIsNamedBesideTheMessage) {
  const support::ScratchFolder scratch;
  const std::string file = scratch.File("file");
  std::ofstream(file) << "not a port\n";
  const std::string pipe = scratch.File("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string socket = scratch.File("socket");
  const FileDescriptor listening(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket.size(), sizeof(address.sun_path));
  std::copy(socket.begin(), socket.end(), address.sun_path);
  ASSERT_EQ(::bind(listening.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)),
            0);

  for (const auto& [name, what] :
       {std::pair{file, NotAPort::kRegularFile}, std::pair{pipe, NotAPort::kPipe},
        std::pair{socket, NotAPort::kSocket},
        std::pair{scratch.Path().string(), NotAPort::kFolder}}) {
    SCOPED_TRACE(name);
    ExpectNoPortWithOnlyAReason(name, NotAPortReason(name, what));
  }
}

// Without a controlling terminal /dev/tty exists and yet opens nothing; with one it is a terminal
// and opens.
TEST(PosixSerialPort, DevTtyWithoutAControllingTerminalIsNoSerialPort) {
  if (const FileDescriptor terminal(::open("/dev/tty", O_RDWR | O_NOCTTY)); terminal.Get() >= 0) {
    GTEST_SKIP() << "this test runs with a controlling terminal";
  }
  ExpectNoPortWithOnlyAReason("/dev/tty", NotAPortReason("/dev/tty", NotAPort::kOtherDevice));
}

TEST(PosixSerialPort, FarEndGoneReadsNothingAndWritesShort) {
  support::PtyBox box;
  auto port = OpenSetUp(box.SlavePath());
  box.CloseMaster();

  std::array<std::uint8_t, device::protocol::kFrameSize> bytes{};
  EXPECT_EQ(port->Read(bytes), 0u);
  EXPECT_EQ(port->Read(bytes, 20), 0u);
  EXPECT_LT(port->Write(device::protocol::kGreeting), device::protocol::kGreeting.size());
  port->Close();
  port->Close();
}

}  // namespace
