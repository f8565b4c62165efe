/*
 * Separates received Telnet bytes into data and commands with a state machine fed one byte at a
 * time, and builds the outgoing forms. The state, the verb and the half-built subnegotiation
 * outlive each call, so input may stop anywhere inside a command and the next read() resumes
 * there. The escaping helper shared by the writers is the inverse of what the reader undoes.
 */
#include "net/telnet_stream.h"

namespace qor {
namespace {

void append_escaped(Bytes& out, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    out.push_back(b);
    if (b == telnet::IAC) out.push_back(telnet::IAC);
  }
}

TelnetCommand::Kind verb_kind(std::uint8_t verb) {
  switch (verb) {
    case telnet::WILL:
      return TelnetCommand::Kind::will;
    case telnet::WONT:
      return TelnetCommand::Kind::wont;
    case telnet::DO:
      return TelnetCommand::Kind::do_;
    // Stands for DONT alone, since read() stores a verb only after is_negotiation() accepted it.
    default:
      return TelnetCommand::Kind::dont;
  }
}

bool is_negotiation(std::uint8_t verb) {
  return verb == telnet::WILL || verb == telnet::WONT || verb == telnet::DO || verb == telnet::DONT;
}

}  // namespace

void TelnetReader::read(std::span<const std::uint8_t> received, Bytes& data,
                        std::vector<TelnetCommand>& commands) {
  for (std::uint8_t b : received) {
    switch (state_) {
      case State::data:
        if (b == telnet::IAC)
          state_ = State::iac;
        else
          data.push_back(b);
        break;
      case State::iac:
        if (b == telnet::IAC) {
          data.push_back(b);
          state_ = State::data;
        } else if (is_negotiation(b)) {
          verb_ = b;
          state_ = State::verb;
        } else if (b == telnet::SB) {
          state_ = State::subnegotiation_option;
        } else {
          // NOP, GA, AYT, a stray SE...: nothing for the data.
          state_ = State::data;
        }
        break;
      case State::verb:
        // Whatever byte follows the verb is the option, even 0xFF: no escaping applies at this
        // place.
        commands.push_back({verb_kind(verb_), b, {}, false});
        state_ = State::data;
        break;
      case State::subnegotiation_option:
        pending_ = {TelnetCommand::Kind::subnegotiation, b, {}, false};
        state_ = State::subnegotiation;
        break;
      case State::subnegotiation:
        if (b == telnet::IAC) {
          state_ = State::subnegotiation_iac;
        } else if (pending_.payload.size() < MAX_SUBNEGOTIATION) {
          pending_.payload.push_back(b);
        } else {
          // Past the limit bytes are dropped but the state stays, so the closing IAC SE is still
          // found and later data is not mistaken for payload.
          pending_.truncated = true;
        }
        break;
      case State::subnegotiation_iac:
        if (b == telnet::IAC) {
          // An escaped 0xFF inside the subnegotiation.
          if (pending_.payload.size() < MAX_SUBNEGOTIATION)
            pending_.payload.push_back(b);
          else
            pending_.truncated = true;
          state_ = State::subnegotiation;
        } else if (b == telnet::SE) {
          commands.push_back(std::move(pending_));
          pending_ = {TelnetCommand::Kind::subnegotiation, 0, {}, false};
          state_ = State::data;
        } else {
          // IAC and anything else inside a subnegotiation breaks it off: the
          // broken one is dropped and the byte is read as the command it
          // starts, as a peer that lost its place would have meant it.
          pending_ = {TelnetCommand::Kind::subnegotiation, 0, {}, false};
          state_ = State::iac;
          // The nested call starts in State::iac, which never recurses, so it goes one level deep.
          // FF FA 2C 01 FF FB 00 yields only WILL 0: FB breaks off the subnegotiation and 00 is
          // then its option.
          const std::uint8_t again[] = {b};
          read(again, data, commands);
        }
        break;
    }
  }
}

Bytes telnet_data(std::span<const std::uint8_t> data) {
  Bytes out;
  out.reserve(data.size());
  append_escaped(out, data);
  return out;
}

Bytes telnet_option(std::uint8_t verb, std::uint8_t option) { return {telnet::IAC, verb, option}; }

Bytes telnet_subnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) {
  Bytes out{telnet::IAC, telnet::SB, option};
  // Only the payload is escaped; the closing IAC must stay single, or the reader would take it for
  // a payload byte.
  append_escaped(out, payload);
  out.push_back(telnet::IAC);
  out.push_back(telnet::SE);
  return out;
}

}  // namespace qor
