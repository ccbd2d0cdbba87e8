// SPDX-License-Identifier: GPL-3.0-or-later
// How the port box's list tells the ports apart: what the system knows of each, and the
// simulated boxes by name.

#include <gtest/gtest.h>

#include <string>

#include "platform/PortList.h"
#include "tests/support/RowName.h"

namespace {

using support::PrintTo;

// Checks the three texts a listed port carries: the name that identifies it, the label shown for
// it and the tool tip. Ordinary ports go through a table of system facts, where name and label are
// the same and only the tool tip varies. An announced simulated box is built from two paths
// instead and gets a label that differs from its name.
struct DescribeCase {
  const char* what;
  platform::PortFacts facts;
  std::string toolTip;
};

class Describe : public testing::TestWithParam<DescribeCase> {};

TEST_P(Describe, ShowsTheNameAndTellsThePathAndWhatTheSystemKnows) {
  const platform::ListedPort port = platform::Describe(GetParam().facts);
  EXPECT_EQ(port.name, GetParam().facts.name);
  EXPECT_EQ(port.label, GetParam().facts.name);
  EXPECT_EQ(port.toolTip, GetParam().toolTip);
}

// The tool tip starts with the path and adds a line for each known fact, so an empty fact leaves
// no blank line or bare prefix. The COM1 row has a name unlike its path, which proves that the
// first line is the path.
INSTANTIATE_TEST_SUITE_P(
    Table, Describe,
    testing::Values(
        DescribeCase{"UsbAdapter",
                     {.name = "/dev/ttyUSB0",
                      .path = "/dev/ttyUSB0",
                      .description = "FT232R USB UART",
                      .manufacturer = "FTDI",
                      .serialNumber = "A50285BI"},
                     "/dev/ttyUSB0\nFT232R USB UART\nMade by FTDI\nSerial number A50285BI"},
        DescribeCase{"OnlySomeKnown",
                     {.name = "/dev/ttyACM0",
                      .path = "/dev/ttyACM0",
                      .description = {},
                      .manufacturer = "Arduino (www.arduino.cc)",
                      .serialNumber = {}},
                     "/dev/ttyACM0\nMade by Arduino (www.arduino.cc)"},
        DescribeCase{"ComNameOfASerialPort",
                     {.name = "COM1",
                      .path = "/dev/ttyS0",
                      .description = {},
                      .manufacturer = {},
                      .serialNumber = {}},
                     "/dev/ttyS0"}),
    support::RowName<DescribeCase>);

TEST(DescribeAnnounced, ReadsAsASimulatedBoxAndOpensByItsPath) {
  const platform::ListedPort port =
      platform::DescribeAnnounced("/run/user/1000/vantorel-ports/boxsim-2", "/dev/pts/7");
  EXPECT_EQ(port.name, "/run/user/1000/vantorel-ports/boxsim-2");
  // The label keeps only the last part of the announced path, boxsim-2, while the name stays the
  // full path. The terminal behind it, /dev/pts/7, shows up in the tool tip alone.
  EXPECT_EQ(port.label, "Simulated box (boxsim-2)");
  EXPECT_EQ(port.toolTip, "/run/user/1000/vantorel-ports/boxsim-2\nvantorel-boxsim on /dev/pts/7");
}

}  // namespace
