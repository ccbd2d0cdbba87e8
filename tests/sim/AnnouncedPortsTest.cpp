// SPDX-License-Identifier: GPL-3.0-or-later
// Where simulators announce their ports, and which of the links there the window may offer.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/AnnouncedPorts.h"
#include "tests/sim/Scratch.h"

namespace {

namespace fs = std::filesystem;

TEST(AnnouncedPortsFolder, IsInTheRuntimeFolderOrElseInTmpByUser) {
  const std::string fallback = "/tmp/vantorel-ports-" + std::to_string(::getuid());
  const struct {
    std::optional<std::string> runtime;
    std::string folder;
  } cases[] = {
      {"/run/user/1000", "/run/user/1000/vantorel-ports"},
      {std::nullopt, fallback},
      {"", fallback},
      {"relative/folder", fallback},
  };
  for (const auto& c : cases) {
    const simtest::ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
    EXPECT_EQ(platform::AnnouncedPortsFolder(), c.folder) << c.runtime.value_or("(unset)");
  }
}

class AnnouncedPorts : public testing::Test {
 protected:
  void Link(const std::string& name, const fs::path& target) {
    fs::create_symlink(target, folder / name);
  }

  simtest::Folder runtime;
  simtest::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.Path().string()};
  fs::path folder = runtime.Path() / "vantorel-ports";
};

TEST_F(AnnouncedPorts, ListsOnlyLinksToCharacterDevicesSorted) {
  ASSERT_EQ(platform::PrepareAnnouncedPortsFolder(), "");
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  Link("boxsim-2", "/dev/null");
  Link("boxsim", "/dev/zero");
  Link("dead", folder / "gone");
  Link("folder", "/tmp");
  std::ofstream(folder / "plain") << "not a link";

  EXPECT_EQ(platform::AnnouncedPorts(), (std::vector<std::string>{(folder / "boxsim").string(),
                                                                  (folder / "boxsim-2").string()}));
}

TEST_F(AnnouncedPorts, NoFolderListsNothing) {
  EXPECT_TRUE(platform::AnnouncedPorts().empty());
}

TEST_F(AnnouncedPorts, AFolderOthersMayWriteIsRefused) {
  ASSERT_EQ(platform::PrepareAnnouncedPortsFolder(), "");
  Link("boxsim", "/dev/null");
  ::chmod(folder.c_str(), 0777);

  EXPECT_TRUE(platform::AnnouncedPorts().empty());
  EXPECT_NE(platform::PrepareAnnouncedPortsFolder(), "");
}

TEST_F(AnnouncedPorts, AFileInThePlaceOfTheFolderIsRefused) {
  std::ofstream(folder.string()) << "in the way";
  EXPECT_NE(platform::PrepareAnnouncedPortsFolder(), "");
}

}  // namespace
