// The binding-file reader on any file, read as the start-up file (so the
// commands it names are kept for later, not run): the key bindings stay
// consistent, every slot's command counting the slots that point at it.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/core.h"
#include "fuzz_setup.h"

namespace {

struct Saved {
  COMMAND* cp;
  uint16_t count;
  uint8_t flags;
};

std::string folder;
COMMAND* fresh_bindings[BINDING_SLOTS];
std::vector<Saved> fresh_records;

void remove_folder() {
  unlink((folder + "/quib.ini").c_str());
  rmdir(folder.c_str());
}

void setup_once() {
  if (!folder.empty()) return;
  fuzz_setup();
  // In memory where there is such a place: each run writes the file anew.
  char name[] = "/dev/shm/quib-fuzz-bindings-XXXXXX";
  char fallback[] = "/tmp/quib-fuzz-bindings-XXXXXX";
  const char* made = mkdtemp(name);
  if (made == nullptr) made = mkdtemp(fallback);
  if (made == nullptr) fuzz_require(false, "mkdtemp");
  folder = made;
  std::atexit(remove_folder);
  // The start-up file is looked for here first; no HOME, INIT, PATH or QUIB
  // leads anywhere else.
  if (chdir(folder.c_str()) != 0) fuzz_require(false, "chdir");
  setenv("HOME", folder.c_str(), 1);
  unsetenv("INIT");
  unsetenv("QUIB");
  setenv("PATH", folder.c_str(), 1);
  std::copy(std::begin(binding_table), std::end(binding_table), fresh_bindings);
  for (COMMAND* head : command_chains)
    for (COMMAND* cp = head; cp != nullptr; cp = cp->chain_next)
      fresh_records.push_back({cp, cp->binding_count, cp->command_flags});
}

void restore_bindings() {
  std::copy(std::begin(fresh_bindings), std::end(fresh_bindings), binding_table);
  for (const Saved& r : fresh_records) {
    r.cp->binding_count = r.count;
    r.cp->command_flags = r.flags;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup_once();
  restore_bindings();
  FILE* fp = std::fopen("quib.ini", "wb");
  if (fp == nullptr) return 0;
  std::fwrite(data, 1, size, fp);
  std::fclose(fp);
  load_startup_binding_file();

  static std::map<const COMMAND*, int> slots;
  slots.clear();
  for (const Saved& r : fresh_records) slots[r.cp] = 0;
  for (COMMAND* cp : binding_table) {
    if (cp == nullptr) continue;
    auto it = slots.find(cp);
    fuzz_require(it != slots.end(), "every slot points at a command record");
    ++it->second;
  }
  for (const Saved& r : fresh_records)
    fuzz_require(r.cp->binding_count == slots[r.cp], "binding_count equals the slots bound to the command");
  return 0;
}
