// Telnet on a byte stream, as a port on another machine speaks it: the data
// with 0xFF doubled (IAC IAC), option negotiation (IAC WILL/WONT/DO/DONT
// option) and subnegotiations (IAC SB option ... IAC SE) in between.
//
// TelnetReader takes what arrives, in reads of any size, and separates the
// data from the commands; a command or an escape split across two reads is
// put together. Nothing of a command ever reaches the data. A
// subnegotiation longer than MAX_SUBNEGOTIATION keeps only its first bytes
// (the rest is dropped, and the command says so), so a peer cannot make the
// reader buffer without bound. Other commands (NOP, GA, AYT, ...) are
// dropped. The writing side is telnet_data(), telnet_option() and
// telnet_subnegotiation(). Pure: no I/O; one thread uses a reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/bytes.h"

namespace qor {

namespace telnet {
constexpr std::uint8_t IAC = 0xFF;
constexpr std::uint8_t DONT = 0xFE;
constexpr std::uint8_t DO = 0xFD;
constexpr std::uint8_t WONT = 0xFC;
constexpr std::uint8_t WILL = 0xFB;
constexpr std::uint8_t SB = 0xFA;
constexpr std::uint8_t SE = 0xF0;
constexpr std::uint8_t NOP = 0xF1;

// The options a serial client takes.
constexpr std::uint8_t BINARY = 0;
constexpr std::uint8_t SUPPRESS_GO_AHEAD = 3;
constexpr std::uint8_t COM_PORT_OPTION = 44;
}  // namespace telnet

struct TelnetCommand {
  enum class Kind { will, wont, do_, dont, subnegotiation };
  Kind kind;
  std::uint8_t option;
  Bytes payload;           // a subnegotiation's bytes after the option, unescaped
  bool truncated = false;  // the subnegotiation was longer than the reader keeps

  bool operator==(const TelnetCommand&) const = default;
};

class TelnetReader {
 public:
  static constexpr std::size_t MAX_SUBNEGOTIATION = 64;

  // Appends the data in `received` to `data` and the commands completed in
  // it to `commands`, in the order they came.
  void read(std::span<const std::uint8_t> received, Bytes& data,
            std::vector<TelnetCommand>& commands);

 private:
  enum class State { data, iac, verb, subnegotiation_option, subnegotiation, subnegotiation_iac };

  State state_ = State::data;
  std::uint8_t verb_ = 0;
  TelnetCommand pending_{TelnetCommand::Kind::subnegotiation, 0, {}, false};
};

// The data as it goes on the wire: every 0xFF doubled.
Bytes telnet_data(std::span<const std::uint8_t> data);

// IAC, the verb (WILL, WONT, DO or DONT), the option.
Bytes telnet_option(std::uint8_t verb, std::uint8_t option);

// IAC SB option, the payload with every 0xFF doubled, IAC SE.
Bytes telnet_subnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload);

}  // namespace qor
