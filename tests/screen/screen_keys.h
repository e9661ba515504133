// The keys the screen tests type. A command's key comes from the table of
// the default bindings that the soak drivers share, spelled plainly: a letter
// after a prefix in lower case, Esc rather than Ctl-\. A test that depends on
// another spelling writes its bytes itself.
#pragma once

#include <string>

namespace screen {

// The bytes of the key a command is defined with: key("file-save") is
// Ctl-X Ctl-S. A name the table does not know fails the test.
std::string key(const char* command);

// Keys that are no command's in the place they are typed.
inline constexpr char kReturn[] = "\r";  // ends a reply
inline constexpr char kCtlG[] = "\x07";  // stops a prompt, a question or a long operation
inline constexpr char kCtlU[] = "\x15";  // begins a numeric argument

}  // namespace screen
