#include "ports/open_port.h"

#include <fmt/format.h>

#include "port/port_open_error.h"
#include "port/port_users.h"
#include "ports/port_scheme.h"
#include "text/device_text.h"

namespace qor {
namespace {

// Another program that has the device open would read the board's replies:
// the run is refused right after the open, before anything is sent. (A
// program that holds the port locked, as this one does, makes the open
// itself fail first.)
void refuse_shared_device(SerialPort& port, const std::string& path) {
  const std::vector<PortUser> users = other_port_users(path);
  if (users.empty()) return;
  port.close();
  std::string named;
  for (const PortUser& user : users)
    named += fmt::format("{}{} (pid {})", named.empty() ? "" : ", ",
                         printable_device_text(user.name), user.pid);
  const std::string line =
      users.size() == 1
          ? fmt::format("Error: {} is open in another program too: {}; close it first",
                        printable_device_text(path), named)
          : fmt::format("Error: {} is open in other programs too: {}; close them first",
                        printable_device_text(path), named);
  throw PortOpenError(line, line);
}

}  // namespace

std::unique_ptr<SerialPort> make_port(const PortName& name, LineSettings settings, Env& env) {
  return env.decorate_port(name.scheme->make(name, settings, env));
}

std::unique_ptr<SerialPort> open_port(const PortName& name, LineSettings settings, Env& env) {
  auto port = make_port(name, settings, env);
  port->open();
  if (name.is_device()) refuse_shared_device(*port, name.text);
  return port;
}

std::unique_ptr<SerialPort> open_port(std::string name, LineSettings settings, Env& env) {
  return open_port(read_port_name(std::move(name)), settings, env);
}

}  // namespace qor
