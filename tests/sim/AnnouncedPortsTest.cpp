// SPDX-License-Identifier: GPL-3.0-or-later
// Where simulators announce their ports, and which of the links there the window may offer.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "announce/AnnouncedPorts.h"
#include "tests/sim/Scratch.h"
#include "tests/support/RowName.h"
#include "tests/support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

using support::PrintTo;

struct FolderRow {
  const char* what;
  std::optional<std::string> runtime;  // XDG_RUNTIME_DIR; nothing: unset
  std::optional<std::string> folder;   // nothing: the fallback in /tmp by user
};

// One case per row, each under its own environment, so the choice of folder is checked apart from
// any announcement and without creating a folder.
class AnnouncedPortsFolder : public testing::TestWithParam<FolderRow> {};

TEST_P(AnnouncedPortsFolder, IsInTheRuntimeFolderOrElseInTmpByUser) {
  // The variable has to be in place before the call below, which is expected to answer from the
  // environment as it stands.
  const simtest::ScopedEnv runtime("XDG_RUNTIME_DIR", GetParam().runtime);
  // A row without a folder expects the fallback built here from the real user id: for user 1000 it
  // is /tmp/vantorel-ports-1000.
  EXPECT_EQ(announce::AnnouncedPortsFolder(),
            GetParam().folder.value_or("/tmp/vantorel-ports-" + std::to_string(::getuid())));
}

// An empty or relative value counts as no runtime folder at all, so these rows expect the same
// path as the unset one.
INSTANTIATE_TEST_SUITE_P(Runtime, AnnouncedPortsFolder,
                         testing::Values(FolderRow{"InTheRuntimeFolder", "/run/user/1000",
                                                   "/run/user/1000/vantorel-ports"},
                                         FolderRow{"UnsetFallsBack", std::nullopt, std::nullopt},
                                         FolderRow{"EmptyFallsBack", "", std::nullopt},
                                         FolderRow{"RelativeFallsBack", "relative/folder",
                                                   std::nullopt}),
                         support::RowName<FolderRow>);

// The order of the members matters: `env` and `folder` are both built from `runtime`, so it has to
// be declared first. It is then also destroyed last.
class AnnouncedPorts : public testing::Test {
 protected:
  // The target is stored as given and need not exist, which lets a test leave a dangling link. The
  // folder itself has to exist already, or create_symlink throws.
  void Link(const std::string& name, const fs::path& target) {
    fs::create_symlink(target, folder / name);
  }
  std::string At(const std::string& name) const { return (folder / name).string(); }

  support::ScratchFolder runtime;
  simtest::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.Path().string()};
  // Only the path is set here. The folder comes into being with the first Announce or
  // PrepareAnnouncedPortsFolder, so a test that calls neither sees none.
  fs::path folder = runtime.Path() / "vantorel-ports";
};

// A lock held as a simulator holds it, on a lock file that records `record`.
class HeldLock {
 public:
  // flock belongs to the open file description, not to the process, so this lock conflicts with
  // another open of the same file even within this test program. LOCK_NB makes a lock already
  // taken fail the test instead of hanging it.
  HeldLock(const fs::path& path, const std::string& record)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    EXPECT_EQ(::write(fd_, record.data(), record.size()), static_cast<ssize_t>(record.size()));
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  // Closing the only descriptor drops the lock, but the lock file stays behind.
  ~HeldLock() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

TEST_F(AnnouncedPorts, ListsOnlyLiveAnnouncementsSorted) {
  announce::Announcement first;
  announce::Announcement second;
  // Two devices that exist on the system stand in for terminals. They differ, so a link and a lock
  // record can be made to disagree further down.
  ASSERT_EQ(first.Announce("/dev/zero"), "");
  ASSERT_EQ(second.Announce("/dev/null"), "");
  EXPECT_EQ(first.Path(), At("boxsim"));
  // The first announcement is still alive and keeps the plain name, so the second moves on to the
  // next one.
  EXPECT_EQ(second.Path(), At("boxsim-2"));
  // The mask leaves out the sticky and set-id bits. The rest must be exactly 0700: full access for
  // the owner, none for others.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);

  Link("unheld", "/dev/null");  // a killed simulator's, or one of an older kind without a lock
  std::ofstream(folder / "unheld.lock") << "/dev/null";
  Link("unlocked", "/dev/null");
  Link("moved", "/dev/null");  // the link names another terminal than its holder has
  const HeldLock moved(folder / "moved.lock", "/dev/zero");
  // Here the lock is held and its record agrees with the link, so the missing target alone must
  // rule it out.
  Link("dead", folder / "gone");
  const HeldLock dead(folder / "dead.lock", (folder / "gone").string());
  // Again the lock and the record agree, but the target is a directory and no device.
  Link("folder", "/tmp");
  const HeldLock tmp(folder / "folder.lock", "/tmp");
  std::ofstream(folder / "plain") << "not a link";

  // Vectors compare element by element, so this checks the order as well as the content.
  EXPECT_EQ(announce::AnnouncedPorts(), (std::vector<std::string>{At("boxsim"), At("boxsim-2")}));
  // The last name, "none", was never created: a missing path must give an empty result too.
  for (const char* stale : {"unheld", "unlocked", "moved", "dead", "folder", "plain", "none"}) {
    EXPECT_FALSE(announce::LiveDevice(At(stale))) << stale;
  }
}

TEST_F(AnnouncedPorts, LiveDeviceIsTheTerminalTheLinkNames) {
  announce::Announcement announcement;
  ASSERT_EQ(announcement.Announce("/dev/null"), "");
  struct stat null {};
  ASSERT_EQ(::stat("/dev/null", &null), 0);
  // st_rdev is the number of the device itself, where st_dev would be that of the file system
  // holding the node. An empty result compares unequal, so it fails here without being
  // dereferenced.
  EXPECT_EQ(announce::LiveDevice(announcement.Path()), static_cast<std::uint64_t>(null.st_rdev));
}

// While the box is hung up its old terminal's number may go to another program at any moment.
TEST_F(AnnouncedPorts, AWithdrawnAnnouncementIsNotListedUntilRetargeted) {
  announce::Announcement announcement;
  ASSERT_EQ(announcement.Announce("/dev/null"), "");
  announcement.Withdraw();
  EXPECT_TRUE(announce::AnnouncedPorts().empty());
  // Withdrawing leaves the link in place, so being unlisted does not come from a missing link.
  EXPECT_TRUE(fs::is_symlink(announcement.Path()));

  ASSERT_EQ(announcement.Retarget("/dev/zero"), "");
  // The same name comes back, now with the new target.
  EXPECT_EQ(announce::AnnouncedPorts(), std::vector<std::string>{At("boxsim")});
  EXPECT_EQ(fs::read_symlink(At("boxsim")), "/dev/zero");
}

TEST_F(AnnouncedPorts, TheNextSimulatorRemovesStaleAnnouncementsAndTakesTheirNames) {
  // Link needs the folder, and no announcement has made it yet.
  ASSERT_EQ(announce::PrepareAnnouncedPortsFolder(), "");
  Link("boxsim", "/dev/null");
  std::ofstream(folder / "boxsim.lock") << "/dev/null";
  // Three kinds of leftovers are laid out: a link with an unheld lock file, a link without one,
  // and a lock file without a link.
  Link("boxsim-3", "/dev/null");
  std::ofstream(folder / "boxsim-7.lock") << "/dev/null";
  Link("boxsim-2", "/dev/null");
  // This one is held, so it must survive the cleaning that the next Announce does.
  const HeldLock live(folder / "boxsim-2.lock", "/dev/null");

  announce::Announcement announcement;
  ASSERT_EQ(announcement.Announce("/dev/zero"), "");
  EXPECT_EQ(announcement.Path(), At("boxsim"));
  EXPECT_EQ(fs::read_symlink(At("boxsim")), "/dev/zero");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) {
    left.push_back(entry.path().filename().string());
  }
  // A directory is read in no particular order. After sorting, "boxsim-2.lock" comes before
  // "boxsim.lock", because '-' sorts before '.'.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"boxsim", "boxsim-2", "boxsim-2.lock", "boxsim.lock"}));
}

TEST_F(AnnouncedPorts, AnAnnouncementGoesWithItsSimulator) {
  {
    announce::Announcement announcement;
    ASSERT_EQ(announcement.Announce("/dev/null"), "");
    ASSERT_FALSE(announce::AnnouncedPorts().empty());
  }
  EXPECT_TRUE(announce::AnnouncedPorts().empty());
  // The link and its lock file must both be gone, while the folder stays: is_empty would throw if
  // it were missing.
  EXPECT_TRUE(fs::is_empty(folder));
}

// Where a path is: this user's runtime folder, and another user's (which holds a folder of
// announcements and two folders named like one).
struct Place {
  // References, valid for the call that receives them. A row returns a string of its own and must
  // not keep them.
  const fs::path& runtime;
  const fs::path& other;
};

struct EntryRow {
  const char* what;
  // A function and not a string, because the rows are made before the scratch folders they refer
  // to.
  std::function<std::string(const Place&)> path;
  bool announcement;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// beside the one from AnnouncedPorts.
class AnnouncementEntry : public AnnouncedPorts, public testing::WithParamInterface<EntryRow> {
 protected:
  void SetUp() override {
    ASSERT_EQ(announce::PrepareAnnouncedPortsFolder(), "");
    // Only the folders are created. No entry is made in them, so a path has to be judged without
    // the entry existing.
    for (const char* name : {"vantorel-ports", "vantorel-ports-1000", "vantorel-portsmith"}) {
      fs::create_directory(other.Path() / name);
    }
  }
  const support::ScratchFolder other;  // as another user's runtime folder
};

TEST_P(AnnouncementEntry, OnlyEntriesOfAFolderOfAnnouncementsAreAnnouncements) {
  const std::string path = GetParam().path({runtime.Path(), other.Path()});
  EXPECT_EQ(announce::IsAnnouncement(path), GetParam().announcement) << path;
}

// Plain joining keeps "//", "/./" and "/../" as written, and fs::path's operator/ would let a
// `rest` with a leading slash replace the folder altogether.
std::string Own(const Place& at, const std::string& rest) {
  return at.runtime.string() + rest;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AnnouncementEntry,
    testing::Values(
        EntryRow{"TheSimulatorsName",
                 [](const Place& at) { return Own(at, "/vantorel-ports/boxsim"); }, true},
        EntryRow{"AnyName", [](const Place& at) { return Own(at, "/vantorel-ports/anything"); },
                 true},
        EntryRow{"DoubleSlash", [](const Place& at) { return Own(at, "//vantorel-ports/boxsim"); },
                 true},
        EntryRow{"DotFolder", [](const Place& at) { return Own(at, "/./vantorel-ports/boxsim"); },
                 true},
        EntryRow{"UpAndBackDown",
                 [](const Place& at) {
                   // With a runtime folder /tmp/x this gives /tmp/x/../x/vantorel-ports/boxsim,
                   // which leads back to the same folder.
                   return Own(at,
                              "/../" + at.runtime.filename().string() + "/vantorel-ports/boxsim");
                 },
                 true},
        EntryRow{"BesideTheFolder", [](const Place& at) { return Own(at, "/boxsim"); }, false},
        EntryRow{"AnotherUsersFolder",
                 [](const Place& at) { return (at.other / "vantorel-ports" / "boxsim").string(); },
                 true},
        EntryRow{
            "AnotherUsersFallbackFolder",
            [](const Place& at) { return (at.other / "vantorel-ports-1000" / "boxsim").string(); },
            true},
        EntryRow{
            "AFolderNamedLikeOne",
            [](const Place& at) { return (at.other / "vantorel-portsmith" / "boxsim").string(); },
            false},
        EntryRow{"ATerminal", [](const Place&) { return std::string("/dev/pts/0"); }, false},
        EntryRow{"ABareName", [](const Place&) { return std::string("ttyUSB0"); }, false},
        EntryRow{"ASerialPort", [](const Place&) { return std::string("/dev/ttyS0"); }, false}),
    support::RowName<EntryRow>);

TEST_F(AnnouncedPorts, NoFolderListsNothing) {
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(announce::AnnouncedPorts().empty());
}

TEST_F(AnnouncedPorts, AFolderOthersMayWriteIsRefused) {
  announce::Announcement announcement;
  ASSERT_EQ(announcement.Announce("/dev/null"), "");
  ::chmod(folder.c_str(), 0777);

  // The announcement is still held and was valid before the chmod, so the folder's permissions
  // alone make the list empty.
  EXPECT_TRUE(announce::AnnouncedPorts().empty());
  EXPECT_NE(announce::PrepareAnnouncedPortsFolder(), "");
}

TEST_F(AnnouncedPorts, AFileInThePlaceOfTheFolderIsRefused) {
  // A regular file now has the folder's name, so preparing must report an error and not accept
  // that the name exists.
  std::ofstream(folder.string()) << "in the way";
  EXPECT_NE(announce::PrepareAnnouncedPortsFolder(), "");
}

}  // namespace
