#include <glob.h>

#include "ports/port_candidates.h"

namespace qor {
namespace {

// The device files matching `pattern`, in the order the file system lists them.
std::vector<std::string> device_files(const std::string& pattern) {
  std::vector<std::string> names;
  glob_t matches{};
  if (glob(pattern.c_str(), GLOB_NOSORT, nullptr, &matches) == 0)
    names.assign(matches.gl_pathv, matches.gl_pathv + matches.gl_pathc);
  globfree(&matches);
  return names;
}

}  // namespace

std::optional<std::vector<std::string>> port_candidates() { return port_candidates_in("/dev"); }

std::optional<std::vector<std::string>> port_candidates_in(const std::string& directory) {
#if defined(__linux__) || defined(__CYGWIN__)
  return device_files(directory + "/tty[A-Za-z]*");
#elif defined(__APPLE__)
  return device_files(directory + "/tty.*");
#else
  return std::nullopt;
#endif
}

}  // namespace qor
