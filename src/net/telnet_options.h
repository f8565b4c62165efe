// The client's side of Telnet option negotiation for a serial port on
// another machine: BINARY and SUPPRESS-GO-AHEAD both ways, and the client's
// COM-PORT-OPTION (the server's DO lets it send line settings). Every other
// option is refused as Telnet requires (DONT for the server's WILL, WONT for
// its DO).
//
// Each side's state per option is kept, and an answer is sent only when it
// changes the state or refuses, so two peers never loop acknowledging each
// other (a request answered is not answered again). Pure; one thread uses it.
#pragma once

#include <array>
#include <cstdint>

#include "base/bytes.h"
#include "net/telnet_stream.h"

namespace qor {

class TelnetOptions {
 public:
  // What the client sends first: WILL BINARY, DO BINARY, WILL SGA, DO SGA,
  // WILL COM-PORT-OPTION, each noted as asked.
  Bytes opening();

  // The answer to one negotiation from the server (empty when none is due).
  // Subnegotiations are not negotiations and get no answer here.
  Bytes answer(const TelnetCommand& command);

  // Whether the server has agreed to the client's option / enabled its own.
  bool local_enabled(std::uint8_t option) const { return local_[option].enabled; }
  bool remote_enabled(std::uint8_t option) const { return remote_[option].enabled; }
  // Whether the client's own request for an option still waits for its answer.
  bool local_asked(std::uint8_t option) const { return local_[option].asked; }
  bool remote_asked(std::uint8_t option) const { return remote_[option].asked; }

 private:
  struct Side {
    bool enabled = false;
    bool asked = false;  // a request of ours waits for its answer
  };
  static Bytes negotiate(Side& side, bool wanted, bool on, std::uint8_t option, std::uint8_t agree,
                         std::uint8_t refuse);
  static bool wanted_local(std::uint8_t option);   // options the client does
  static bool wanted_remote(std::uint8_t option);  // options the server may do

  std::array<Side, 256> local_{};   // WILL/WONT from us, DO/DONT from the server
  std::array<Side, 256> remote_{};  // WILL/WONT from the server, DO/DONT from us
};

}  // namespace qor
