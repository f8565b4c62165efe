// The names worth probing for serial ports on this platform, in probing
// order. port_candidates_posix.cpp and port_candidates_win32.cpp each define
// it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qor {

// The candidate names; nothing on a platform whose port names are not known.
std::optional<std::vector<std::string>> port_candidates();

// POSIX: the candidates among the files in `directory` (port_candidates()
// looks in /dev): on Linux tty followed by a letter, on macOS tty.*; in the
// order the file system lists them.
std::optional<std::vector<std::string>> port_candidates_in(const std::string& directory);

}  // namespace qor
