#include <fmt/format.h>

#include "ports/port_candidates.h"

namespace qor {

// COM1 to COM256, in that order.
std::optional<std::vector<std::string>> port_candidates() {
  std::vector<std::string> names;
  names.reserve(256);
  for (int number = 1; number <= 256; ++number) names.push_back(fmt::format("COM{}", number));
  return names;
}

}  // namespace qor
