// Descriptions made for the tests, each xterm-256color with capabilities
// taken away, compiled by tic once per process into a directory of their
// own that the termcap library finds through TERMINFO.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

// Empty when tic could not build them.
inline const std::string& private_terminfo_dir() {
  struct Made {
    std::string dir;
    Made() {
      char tmpl[] = "/tmp/quib-terminfo-XXXXXX";
      if (mkdtemp(tmpl) == nullptr) return;
      const std::string made = tmpl;
      const std::string file = made + "/private.src";
      FILE* f = std::fopen(file.c_str(), "w");
      if (f == nullptr) return;
      std::fputs(
          "quib-noattr|xterm-256color without bold, underline and reverse,\n"
          "\tbold@, smul@, rmul@, rev@, use=xterm-256color,\n"
          "quib-nosgr0|xterm-256color with no way to end all attributes,\n"
          "\tsgr0@, use=xterm-256color,\n"
          "quib-xmc|xterm-256color that spends a cell on an attribute change,\n"
          "\txmc#1, use=xterm-256color,\n",
          f);
      std::fclose(f);
      const std::string cmd = "tic -x -o " + made + " " + file + " >/dev/null 2>&1";
      if (std::system(cmd.c_str()) == 0) dir = made;
    }
    ~Made() {
      std::error_code ec;
      if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
  };
  static Made made;
  return made.dir;
}
