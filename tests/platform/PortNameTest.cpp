// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "platform/SerialPort.h"
#include "tests/support/RowName.h"

namespace {

using support::PrintTo;

// Pins down how a port name becomes the path to open, by comparing strings row by row. A name
// takes one of three roads: a valid COM number becomes a ttyS device, a name containing a slash
// stays as it is, and anything else gets /dev/ in front. A name that narrowly fails the COM form
// is not an error here; it takes the last road with its spelling kept.
struct PortNameCase {
  const char* what;
  std::string name;
  std::string path;
};

class PortName : public testing::TestWithParam<PortNameCase> {};

TEST_P(PortName, ResolvesToSystemPath) {
  EXPECT_EQ(platform::SystemPortPath(GetParam().name), GetParam().path);
}

// COM ports count from 1 and ttyS devices from 0, so COM10 gives ttyS9 and COM255 gives ttyS254,
// in upper, lower or mixed case. COM0 has no device one below it, and a leading zero, sign, space
// or trailing letter also rules the form out. The row of nines is too large for a 64-bit integer
// and must fall through to /dev/ rather than wrap to some other port. In dev/COM1 the slash
// decides before the COM ending is considered, and the empty name yields the bare folder /dev/.
INSTANTIATE_TEST_SUITE_P(Table, PortName,
                         testing::Values(PortNameCase{"Com1", "COM1", "/dev/ttyS0"},
                                         PortNameCase{"Com10", "COM10", "/dev/ttyS9"},
                                         PortNameCase{"Com255", "COM255", "/dev/ttyS254"},
                                         PortNameCase{"LowerCase", "com2", "/dev/ttyS1"},
                                         PortNameCase{"MixedCase", "cOm4", "/dev/ttyS3"},
                                         PortNameCase{"Com0IsNoComPort", "COM0", "/dev/COM0"},
                                         PortNameCase{"LeadingZero", "COM01", "/dev/COM01"},
                                         PortNameCase{"NoNumber", "COM", "/dev/COM"},
                                         PortNameCase{"TrailingLetter", "COM1x", "/dev/COM1x"},
                                         PortNameCase{"Sign", "COM+1", "/dev/COM+1"},
                                         PortNameCase{"Space", "COM 1", "/dev/COM 1"},
                                         PortNameCase{"NumberTooLong", "COM99999999999999999999999",
                                                      "/dev/COM99999999999999999999999"},
                                         PortNameCase{"ComInsideName", "xCOM1", "/dev/xCOM1"},
                                         PortNameCase{"BareName", "ttyUSB0", "/dev/ttyUSB0"},
                                         PortNameCase{"AbsolutePath", "/dev/pts/3", "/dev/pts/3"},
                                         PortNameCase{"RelativePath", "./x", "./x"},
                                         PortNameCase{"PathThatLooksLikeCom", "dev/COM1",
                                                      "dev/COM1"},
                                         PortNameCase{"Empty", "", "/dev/"}),
                         support::RowName<PortNameCase>);

}  // namespace
