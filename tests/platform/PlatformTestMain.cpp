// SPDX-License-Identifier: GPL-3.0-or-later
// The platform's timers need a Qt event loop on the thread that makes them: one application
// object for the whole test program.

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
