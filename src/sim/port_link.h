// The symbolic link --link keeps to the board's port, so users and scripts
// can name the port by a fixed path. A stale link left by an earlier run is
// replaced; any other file at the path is refused. The link is removed when
// this object goes, if it still points to our port.
#pragma once

#include <optional>
#include <string>

namespace qor::sim {

class PortLink {
 public:
  // Throws std::system_error.
  PortLink(std::optional<std::string> link, const std::string& target);
  ~PortLink();
  PortLink(const PortLink&) = delete;
  PortLink& operator=(const PortLink&) = delete;

  void remove();

 private:
  std::optional<std::string> link_;
  std::string target_;
};

}  // namespace qor::sim
