/*
 * Finds the usable ports by opening each candidate and closing it again, then turns a typed number
 * into one of them. The platform's names go through port_opens() one at a time in candidate order,
 * and choose_port() numbers those that are left from 1. A port that fails to open is merely left
 * out, while having no candidates, no ports or no valid answer leaves as a RunError.
 */
#include "ports/port_select.h"

#include <fmt/format.h>

#include <iostream>

#include "base/ascii_text.h"
#include "base/decimal.h"
#include "base/run_error.h"
#include "port/serial_port.h"
#include "ports/open_port.h"
#include "ports/port_candidates.h"

namespace qor {

bool port_opens(Env& env, const PortName& name, std::chrono::milliseconds open_timeout) {
  try {
    LineSettings settings;
    settings.open_timeout = open_timeout;
    open_port(name, settings, env)->close();
    return true;
  } catch (const PortError&) {
    // Only a PortError counts as not opening; any other exception goes on to the caller.
    return false;
  }
}

bool port_opens(Env& env, const std::string& name, std::chrono::milliseconds open_timeout) {
  return port_opens(env, read_port_name(name), open_timeout);
}

std::vector<std::string> serial_ports(const std::vector<std::string>& candidates,
                                      const std::function<bool(const std::string&)>& can_open) {
  std::vector<std::string> ports;
  for (const std::string& name : candidates)
    if (can_open(name)) ports.push_back(name);
  return ports;
}

std::vector<std::string> serial_ports(Env& env) {
  auto candidates = port_candidates();
  if (!candidates) {
    throw RunError("Unsupported platform", FailureKind::other, MessageStream::error);
  }
  return serial_ports(*candidates,
                      [&env](const std::string& name) { return port_opens(env, name); });
}

std::string choose_port(const std::vector<std::string>& ports, Output& out, std::istream& in,
                        std::ostream* prompt_console) {
  if (ports.empty()) {
    throw RunError("Sorry, No available serial port found", FailureKind::port).with_status(0);
  }
  out.line("\nChoose the number from the list of serial ports below");
  for (std::size_t k = 0; k < ports.size(); ++k)
    out.line(fmt::format("\t-- {}\t-\t{}", k + 1, ports[k]));

  constexpr std::string_view PROMPT = "Please choose the port number: ";
  if (prompt_console)
    *prompt_console << PROMPT << std::flush;
  else
    out.raw(PROMPT);

  std::string answer;
  if (std::getline(in, answer)) {
    auto number = parse_decimal(trim_ascii_blanks(answer));
    // The range is checked before the subtraction and the index. With three ports "1" gives
    // ports[0] and "3" gives ports[2], while "0", "4" or an answer that does not parse falls
    // through to the error at the end.
    if (number && *number >= 1 && static_cast<std::size_t>(*number) <= ports.size())
      return ports[static_cast<std::size_t>(*number - 1)];
  } else if (prompt_console) {
    // End of input typed at the terminal leaves the cursor after the prompt.
    *prompt_console << '\n' << std::flush;
  }
  throw RunError("Error: Input does not correspond to any port number", FailureKind::other);
}

}  // namespace qor
