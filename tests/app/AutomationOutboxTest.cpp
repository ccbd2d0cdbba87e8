// SPDX-License-Identifier: GPL-3.0-or-later
// The outbox between the window's thread and the automation connections, over a real socket
// pair whose send buffer is small, so that a long line fills it.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/AutomationOutbox.h"
#include "platform/AutomationEndpoint.h"

namespace {

class AutomationOutboxTest : public ::testing::Test {
 protected:
  static constexpr int kClient = 7;

  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends_.data()),
              0);
    platform::LimitSendBuffer(ends_[0], 4096);
    outbox_.Open(kClient, ends_[0]);
  }
  void TearDown() override {
    for (const int end : ends_) {
      if (end >= 0) {
        ::close(end);
      }
    }
  }

  // All the peer can read now.
  std::string Read() {
    std::string read;
    std::array<char, 65536> buffer{};
    for (ssize_t n; (n = ::recv(ends_[1], buffer.data(), buffer.size(), 0)) > 0;) {
      read.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return read;
  }

  std::array<int, 2> ends_{-1, -1};
  app::AutomationOutbox outbox_;
};

TEST_F(AutomationOutboxTest, LinesGoOutAtOnceWhileNothingWaits) {
  EXPECT_FALSE(outbox_.Send(kClient, {"a\n", "b\n"}));
  EXPECT_FALSE(outbox_.Send(kClient, {"c\n"}));
  EXPECT_EQ(Read(), "a\nb\nc\n");

  // Once the connections thread has lines of its own for the client, the window's wait.
  EXPECT_TRUE(outbox_.Take(kClient).lines.empty());
  EXPECT_TRUE(outbox_.Send(kClient, {"d\n"}));
  EXPECT_EQ(Read(), "");
}

TEST_F(AutomationOutboxTest, WhatTheConnectionDoesNotTakeAndAllAfterItAreHandedOverInOrder) {
  const QByteArray longLine = QByteArray(1 << 20, 'x') + "\n";
  EXPECT_TRUE(outbox_.Send(kClient, {"a\n", longLine}));  // tell the connections thread
  EXPECT_FALSE(outbox_.Send(kClient, {"b\n"}));           // told already
  const std::string out = Read();
  ASSERT_TRUE(out.starts_with("a\nx"));
  EXPECT_EQ(out.find_first_not_of('x', 2), std::string::npos);  // nothing written past the line

  app::AutomationOutbox::Handed handed = outbox_.Take(kClient);
  ASSERT_EQ(handed.lines, (std::vector<QByteArray>{longLine, "b\n"}));
  EXPECT_EQ(handed.sent, out.size() - 2);

  // Until the connections thread has sent what it took, it takes the rest too.
  EXPECT_TRUE(outbox_.Send(kClient, {"c\n"}));
  outbox_.Drained(kClient);  // before its Take: more is on the way
  EXPECT_FALSE(outbox_.Send(kClient, {"d\n"}));
  handed = outbox_.Take(kClient);
  EXPECT_EQ(handed.lines, (std::vector<QByteArray>{"c\n", "d\n"}));
  EXPECT_EQ(handed.sent, 0U);
  EXPECT_EQ(Read(), "");

  // The long line's rest is the connections thread's to send, and there is none here.
  outbox_.Drained(kClient);
  EXPECT_FALSE(outbox_.Send(kClient, {"e\n"}));
  EXPECT_EQ(Read(), "e\n");
}

TEST_F(AutomationOutboxTest, ForgottenClientIsSentNothingAndItsWriterIsClosed) {
  EXPECT_TRUE(outbox_.Send(kClient, {QByteArray(1 << 20, 'x') + "\n"}));
  const app::AutomationOutbox::Handed handed = outbox_.Forget(kClient);
  EXPECT_EQ(handed.lines.size(), 1U);
  EXPECT_GT(handed.sent, 0U);
  EXPECT_FALSE(outbox_.Send(kClient, {"late\n"}));
  EXPECT_TRUE(outbox_.Take(kClient).lines.empty());
  Read();

  // Once the connection's own descriptor is closed too, the peer sees the end.
  ::close(ends_[0]);
  ends_[0] = -1;
  std::array<char, 16> buffer{};
  EXPECT_EQ(::recv(ends_[1], buffer.data(), buffer.size(), 0), 0);
}

}  // namespace
