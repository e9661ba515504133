// The files of a test in a folder of its own, removed with everything in it
// afterwards: a fixture takes this in beside its base to name, write and read
// them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/files.h"
#include "temp_folder.h"

class FolderFiles {
 protected:
  std::string path(const std::string& name) const { return folder_.path(name); }
  // Writes the file, and the folders on its way.
  void put(const std::string& name, const std::vector<uint8_t>& bytes) const { folder_.put(name, bytes); }
  void put_text(const std::string& name, const std::string& text) const { folder_.put(name, text); }
  std::vector<uint8_t> get(const std::string& name) const { return folder_.get_bytes(name); }
  std::string get_text(const std::string& name) const { return folder_.get(name); }
  bool exists(const std::string& name) const { return folder_.exists(name); }
  // read_file into the current buffer, as the start-up does it.
  int read_whole(const std::string& name) { return read_file(path(name).c_str(), 0, FILE_END_DEFAULT); }

  TempFolder folder_;
};
