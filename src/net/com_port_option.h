// The Telnet COM-PORT-OPTION (option 44): how a client sets the line of a
// serial port on another machine and hears of its modem lines. Each request
// is a subnegotiation, IAC SB 44, a command code, its value, IAC SE; the
// server answers with the code plus 100 and the value it has now set.
//
//   SET-BAUDRATE   1  four bytes, most significant first (0 asks the current)
//   SET-DATASIZE   2  5 to 8
//   SET-PARITY     3  1 none, 2 odd, 3 even
//   SET-STOPSIZE   4  1 one, 2 two, 3 one and a half
//   SET-CONTROL    5  1 no flow control, 2 XON/XOFF, 3 RTS/CTS;
//                     5/6 BREAK on/off, 8/9 DTR on/off, 11/12 RTS on/off
//   NOTIFY-MODEMSTATE 7 (from the server): CD 0x80, RI 0x40, DSR 0x20, CTS 0x10
//   SET-MODEMSTATE-MASK 11  which modem lines the server reports
//   PURGE-DATA    12  1 the receive buffer, 2 the transmit buffer, 3 both
//
// Pure: the payloads of the requests, and the replies read back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "port/serial_port.h"

namespace qor {

namespace com_port {
constexpr std::uint8_t SET_BAUDRATE = 1;
constexpr std::uint8_t SET_DATASIZE = 2;
constexpr std::uint8_t SET_PARITY = 3;
constexpr std::uint8_t SET_STOPSIZE = 4;
constexpr std::uint8_t SET_CONTROL = 5;
constexpr std::uint8_t NOTIFY_LINESTATE = 6;
constexpr std::uint8_t NOTIFY_MODEMSTATE = 7;
constexpr std::uint8_t SET_LINESTATE_MASK = 10;
constexpr std::uint8_t SET_MODEMSTATE_MASK = 11;
constexpr std::uint8_t PURGE_DATA = 12;
// A server's reply carries the request's code plus this.
constexpr std::uint8_t SERVER_OFFSET = 100;

constexpr std::uint8_t CONTROL_NO_FLOW = 1;
constexpr std::uint8_t CONTROL_XON_XOFF = 2;
constexpr std::uint8_t CONTROL_HARDWARE = 3;
constexpr std::uint8_t CONTROL_BREAK_ON = 5;
constexpr std::uint8_t CONTROL_BREAK_OFF = 6;
constexpr std::uint8_t CONTROL_DTR_ON = 8;
constexpr std::uint8_t CONTROL_DTR_OFF = 9;
constexpr std::uint8_t CONTROL_RTS_ON = 11;
constexpr std::uint8_t CONTROL_RTS_OFF = 12;

constexpr std::uint8_t PURGE_BOTH = 3;
}  // namespace com_port

// One request: its code and its value, as they go into the subnegotiation.
struct ComPortRequest {
  std::uint8_t code;
  Bytes value;
  // What the request is called in messages ("baud rate").
  std::string setting;

  bool operator==(const ComPortRequest&) const = default;
};

// The requests that give the line `settings`, in the order they are sent:
// baud rate, data bits, parity, stop bits, flow control, then both buffers
// purged.
std::vector<ComPortRequest> line_requests(const LineSettings& settings);

// The request as it goes on the wire: IAC SB 44, its code, its value,
// IAC SE.
Bytes request_message(const ComPortRequest& request);

// The request for a baud rate (1 to 2^32 - 1; 0 would ask for the current).
ComPortRequest baud_request(long baudrate);

// The request for one control line or BREAK.
ComPortRequest control_request(std::uint8_t control);

// The server's value for a request: the reply's payload (code plus 100, then
// the value) when it answers `request`, nothing for another payload.
std::optional<Bytes> reply_value(const ComPortRequest& request, const Bytes& payload);

// A value as messages show it: the number a setting stands for (115200,
// 8, "even", 1), or the bytes in hex when the server sent something else.
std::string describe_value(const ComPortRequest& request, const Bytes& value);

// The modem lines of a NOTIFY-MODEMSTATE payload (code 107 and one byte), or
// nothing for another payload.
std::optional<ModemStatus> modem_state(const Bytes& payload);

}  // namespace qor
