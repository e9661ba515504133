// Pipes that stand in for the terminal's two ends, and a guard for a
// variable of the environment: each puts back what it took when it goes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "terminal/terminal.h"

// A pipe that stands in for the keyboard.
struct KeyPipe {
  int fds[2] = {-1, -1};
  KeyPipe() {
    EXPECT_EQ(pipe(fds), 0);
    term_input_fd = fds[0];
    keyboard_reset();
  }
  ~KeyPipe() {
    keyboard_reset();
    term_input_fd = 0;
    if (fds[0] >= 0) close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
  KeyPipe(const KeyPipe&) = delete;
  KeyPipe& operator=(const KeyPipe&) = delete;
  void type(const std::string& bytes) {
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // The far end closed, as when the terminal hangs up.
  void hang_up() {
    if (fds[1] >= 0) close(fds[1]);
    fds[1] = -1;
  }
};

// A pipe that stands in for the screen.
struct ScreenPipe {
  int fds[2] = {-1, -1};
  int saved_fd = term_output_fd;  // other tests' output goes back where it went
  ScreenPipe() {
    EXPECT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    term_flush();
    term_output_fd = fds[1];
  }
  ~ScreenPipe() {
    term_flush();
    term_output_fd = saved_fd;
    close(fds[0]);
    close(fds[1]);
  }
  ScreenPipe(const ScreenPipe&) = delete;
  ScreenPipe& operator=(const ScreenPipe&) = delete;
  std::string written() {  // what has reached the terminal so far
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
    return s;
  }
  std::string sent() {  // everything, buffered bytes included
    term_flush();
    return written();
  }
};

// A variable of the environment, put back as it was when the guard goes.
struct EnvGuard {
  std::string name;
  bool had;
  std::string value;
  explicit EnvGuard(const char* n) : name(n), had(std::getenv(n) != nullptr) {
    if (had) value = std::getenv(n);
  }
  ~EnvGuard() {
    if (had)
      setenv(name.c_str(), value.c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
};
