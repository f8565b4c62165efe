// QORSerial: the program's side of the QOR bootloader protocol (the frame is
// described in link/commands.h).
//
// It borrows an open port and never opens or closes one. Every byte it sends
// is handed to it as a hex token or a single byte, and every token is one
// port write. Link
// failures (a bad token, a failed write or read, a preamble nobody answers)
// are printed and the caller goes on with its next step; a wrong
// acknowledgement byte, a device that went away and a line that stopped
// taking data (link/port_loss.h) end the run (RunError with status 1).
//
// Main thread only; the terminal never uses the link.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "link/output.h"
#include "port/serial_port.h"

namespace qor {

// The largest reply a command can ask for is 16 MiB - 1 bytes (a read's
// length field has three bytes); 1 MiB more leaves room for a board that
// adds text of its own. A reply past this is a board that never falls silent
// (a program left running with -r, streaming output).
inline constexpr std::size_t REPLY_CAP = (std::size_t{1} << 24) + (std::size_t{1} << 20);

class QORSerial {
 public:
  QORSerial(SerialPort& serial, int verbose, Output& out)
      : serial_(serial), verbose_(verbose), out_(out) {}

  // Writes the token's bytes in one port write. At verbosity 2 and above a
  // successful write echoes the token and a space as a continued item.
  void write_serial(std::string_view token);
  // The byte in one port write, echoed at verbosity 2 and above as its
  // lower-case token, as write_serial(hex_byte(byte)) would.
  void write_byte(std::uint8_t byte);

  // Collects the reply: every byte until a read waits the whole read timeout
  // and returns nothing. A port error is printed and ends the reply early.
  // A reply that grows past REPLY_CAP ends the run.
  Bytes read_serial();

  // 55, AA, waits for the acknowledgement, then the code. No answer: the
  // reading error is printed and the code is not sent. A wrong answer ends
  // the run.
  void write_bin_command(std::string_view code);

  // write_bin_command(code), then the address, length and data tokens in
  // that order, whether or not the preamble was answered.
  void write_bin_block(std::string_view code, std::span<const std::string> address,
                       std::span<const std::string> length = {},
                       std::span<const std::string> data = {});

  SerialPort& serial() { return serial_; }
  Output& out() { return out_; }
  int verbose() const { return verbose_; }

 private:
  void report_read_error(std::string_view reason);

  SerialPort& serial_;
  int verbose_;
  Output& out_;
};

}  // namespace qor
