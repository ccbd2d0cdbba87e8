// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one shape of a table of cases: a row type whose first field `what` says what the row
// shows, a TEST_P over it, and
//
//   INSTANTIATE_TEST_SUITE_P(Group, Suite, testing::Values(Row{"WhatItShows", ...}, ...),
//                            support::RowName<Row>);
//
// so that the test is named Group/Suite.Test/WhatItShows. A test file that declares rows also says
// `using support::PrintTo;`, so that a failure names the row instead of dumping its bytes.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace support {

template <typename Row>
concept NamedRow = requires(const Row& row) {
  std::string_view(row.what);
};

template <NamedRow Row>
std::string RowName(const testing::TestParamInfo<Row>& row) {
  return std::string(row.param.what);
}

template <NamedRow Row>
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.what;
}

}  // namespace support
