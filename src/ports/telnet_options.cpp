/*
 * Negotiates Telnet options for the client, keeping one Side per option for what the client does
 * (local_) and one for what the server does (remote_). opening() sends the first requests and
 * marks them as asked; answer() then takes each server command, updates the matching Side and
 * returns the bytes to send back, if any. Agreement to a request, or a repeat for an option
 * already enabled, gets no reply, so the two ends do not acknowledge each other endlessly.
 */
#include "ports/telnet_options.h"

namespace qor {

bool TelnetOptions::wanted_local(std::uint8_t option) {
  return option == telnet::BINARY || option == telnet::SUPPRESS_GO_AHEAD ||
         option == telnet::COM_PORT_OPTION;
}

// COM_PORT_OPTION is wanted on the client's side only, so a server's own WILL for it is refused
// with DONT.
bool TelnetOptions::wanted_remote(std::uint8_t option) {
  return option == telnet::BINARY || option == telnet::SUPPRESS_GO_AHEAD;
}

Bytes TelnetOptions::opening() {
  Bytes out;
  auto ask = [&out](std::uint8_t verb, std::uint8_t option, Side& side) {
    // The mark lets answer() take the server's next word on this option as a reply and not as a
    // new request.
    side.asked = true;
    const Bytes request = telnet_option(verb, option);
    out.insert(out.end(), request.begin(), request.end());
  };
  ask(telnet::WILL, telnet::BINARY, local_[telnet::BINARY]);
  ask(telnet::DO, telnet::BINARY, remote_[telnet::BINARY]);
  ask(telnet::WILL, telnet::SUPPRESS_GO_AHEAD, local_[telnet::SUPPRESS_GO_AHEAD]);
  ask(telnet::DO, telnet::SUPPRESS_GO_AHEAD, remote_[telnet::SUPPRESS_GO_AHEAD]);
  ask(telnet::WILL, telnet::COM_PORT_OPTION, local_[telnet::COM_PORT_OPTION]);
  return out;
}

Bytes TelnetOptions::answer(const TelnetCommand& command) {
  const std::uint8_t option = command.option;
  switch (command.kind) {
    case TelnetCommand::Kind::will: {
      // The server offers (or agrees) to do the option itself.
      Side& side = remote_[option];
      if (side.enabled) return {};
      if (!wanted_remote(option)) return telnet_option(telnet::DONT, option);
      side.enabled = true;
      // After opening(), the server's WILL BINARY finds asked set and ends the exchange silently;
      // had the client not asked, the same command would be answered with DO BINARY.
      if (side.asked) {
        side.asked = false;
        return {};
      }
      return telnet_option(telnet::DO, option);
    }
    case TelnetCommand::Kind::wont: {
      Side& side = remote_[option];
      // Saved before enabled is cleared, so that switching off an enabled option is confirmed once
      // and a repeated WONT gets nothing.
      const bool was_enabled = side.enabled;
      side.enabled = false;
      if (side.asked) {
        side.asked = false;
        return {};
      }
      return was_enabled ? telnet_option(telnet::DONT, option) : Bytes{};
    }
    case TelnetCommand::Kind::do_: {
      // The server asks the client to do the option (or agrees to it).
      Side& side = local_[option];
      if (side.enabled) return {};
      if (!wanted_local(option)) return telnet_option(telnet::WONT, option);
      side.enabled = true;
      if (side.asked) {
        side.asked = false;
        return {};
      }
      return telnet_option(telnet::WILL, option);
    }
    case TelnetCommand::Kind::dont: {
      Side& side = local_[option];
      const bool was_enabled = side.enabled;
      side.enabled = false;
      if (side.asked) {
        side.asked = false;
        return {};
      }
      return was_enabled ? telnet_option(telnet::WONT, option) : Bytes{};
    }
    case TelnetCommand::Kind::subnegotiation:
      break;
  }
  return {};
}

}  // namespace qor
