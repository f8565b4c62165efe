#include "net/telnet_options.h"

namespace qor {

bool TelnetOptions::wanted_local(std::uint8_t option) {
  return option == telnet::BINARY || option == telnet::SUPPRESS_GO_AHEAD ||
         option == telnet::COM_PORT_OPTION;
}

bool TelnetOptions::wanted_remote(std::uint8_t option) {
  return option == telnet::BINARY || option == telnet::SUPPRESS_GO_AHEAD;
}

Bytes TelnetOptions::opening() {
  Bytes out;
  auto ask = [&out](std::uint8_t verb, std::uint8_t option, Side& side) {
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

// One side of one option: the peer says it is to be on (WILL, DO) or off
// (WONT, DONT). `agree` and `refuse` are the verbs of the answer.
Bytes TelnetOptions::negotiate(Side& side, bool wanted, bool on, std::uint8_t option,
                               std::uint8_t agree, std::uint8_t refuse) {
  if (on) {
    if (side.enabled) return {};
    // A refusal is always sent: the peer waits for an answer.
    if (!wanted) return telnet_option(refuse, option);
    side.enabled = true;
  } else {
    const bool was_enabled = side.enabled;
    side.enabled = false;
    if (!was_enabled && !side.asked) return {};
  }
  // The answer to a request of ours is not answered again.
  if (side.asked) {
    side.asked = false;
    return {};
  }
  return telnet_option(on ? agree : refuse, option);
}

Bytes TelnetOptions::answer(const TelnetCommand& command) {
  const std::uint8_t option = command.option;
  switch (command.kind) {
    // The server does the option itself (or agrees to our DO), or stops.
    case TelnetCommand::Kind::will:
    case TelnetCommand::Kind::wont:
      return negotiate(remote_[option], wanted_remote(option),
                       command.kind == TelnetCommand::Kind::will, option, telnet::DO, telnet::DONT);
    // The server asks the client to do the option (or agrees to our WILL), or
    // to stop.
    case TelnetCommand::Kind::do_:
    case TelnetCommand::Kind::dont:
      return negotiate(local_[option], wanted_local(option),
                       command.kind == TelnetCommand::Kind::do_, option, telnet::WILL,
                       telnet::WONT);
    case TelnetCommand::Kind::subnegotiation:
      break;
  }
  return {};
}

}  // namespace qor
