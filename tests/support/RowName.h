// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Names each row of a parameterised test after its `what`, so that a failure says which row.

#include <gtest/gtest.h>

#include <string>

namespace support {

template <typename Row>
std::string RowName(const testing::TestParamInfo<Row>& row) {
  return row.param.what;
}

}  // namespace support
