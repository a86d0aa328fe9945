// SPDX-License-Identifier: MIT
// A line of standard error goes out in one write, whatever its length: in a
// pipe in packet mode each write is a packet of its own, and one read takes
// one packet.
#include "error_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// What error_line writes with format "%s" and text, as the reads of a packet
// pipe give it: each read's bytes, a read a string.
std::vector<std::string> packets_of(const std::string& text) {
  int pipe_ends[2];
  EXPECT_EQ(pipe2(pipe_ends, O_DIRECT | O_NONBLOCK), 0) << "pipe2: errno " << errno;
  const int saved = dup(STDERR_FILENO);
  dup2(pipe_ends[1], STDERR_FILENO);
  error_line("%s", text.c_str());
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(pipe_ends[1]);
  std::vector<std::string> packets;
  char buffer[4096];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    packets.emplace_back(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_ends[0]);
  return packets;
}

}  // namespace

// The launcher-mismatch line is 268 characters; glibc's stdio from 2.37
// writes an unbuffered stream 128 bytes at a time.
TEST(ErrorLine, WritesALongLineInOneWrite) {
  const std::string text(300, 'x');
  EXPECT_EQ(packets_of(text), std::vector<std::string>{text + "\n"});
}

TEST(ErrorLine, CutsALineAt1022Characters) {
  EXPECT_EQ(packets_of(std::string(2000, 'y')), std::vector<std::string>{std::string(1022, 'y') + "\n"});
}

TEST(ErrorLine, WritesAnEmptyLine) { EXPECT_EQ(packets_of(""), std::vector<std::string>{"\n"}); }
