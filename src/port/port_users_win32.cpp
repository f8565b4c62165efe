#include "port/port_users.h"

namespace qor {

// A serial device on Windows is opened exclusively: while another program
// has it, the open fails and says so.
std::vector<PortUser> other_port_users(const std::string&) { return {}; }

}  // namespace qor
