// The port candidates on Windows: COM1 to COM256, in that order.
#include <string>
#include <vector>

#include <fmt/format.h>

namespace qor {

std::vector<std::string> port_candidate_names();  // TODO(port choice): from cli/port_candidates.h

std::vector<std::string> port_candidate_names() {
  std::vector<std::string> names;
  names.reserve(256);
  for (int number = 1; number <= 256; ++number) names.push_back(fmt::format("COM{}", number));
  return names;
}

}  // namespace qor
