/*
 * Translates between line settings and the byte payloads of the Telnet serial port option, without
 * doing any input or output. Settings become requests, and a request becomes a framed message. In
 * the other direction, a reply payload is matched against the request it answers, and its value is
 * turned into text for messages. Modem line notices take a separate path, because they answer no
 * request.
 */
#include "net/com_port_option.h"

#include <fmt/format.h>

#include "net/telnet_stream.h"

namespace qor {
namespace {

Bytes baud_value(long baudrate) {
  const auto rate = static_cast<std::uint32_t>(baudrate);
  // Shifting fixes the byte order whatever the host's own: 115200 is 0x0001C200 and goes out as 00
  // 01 C2 00.
  return {static_cast<std::uint8_t>(rate >> 24), static_cast<std::uint8_t>(rate >> 16),
          static_cast<std::uint8_t>(rate >> 8), static_cast<std::uint8_t>(rate)};
}

std::uint8_t parity_value(char parity) {
  switch (parity) {
    case 'O':
      return 2;
    case 'E':
      return 3;
    // Any letter other than O or E is sent as no parity.
    default:
      return 1;
  }
}

std::uint8_t flow_value(const LineSettings& settings) {
  // Hardware flow control wins when both flags are set, as the request holds a single value.
  if (settings.rtscts) return com_port::CONTROL_HARDWARE;
  if (settings.xonxoff) return com_port::CONTROL_XON_XOFF;
  return com_port::CONTROL_NO_FLOW;
}

}  // namespace

ComPortRequest baud_request(long baudrate) {
  return {com_port::SET_BAUDRATE, baud_value(baudrate), "baud rate"};
}

std::vector<ComPortRequest> line_requests(const LineSettings& settings) {
  return {
      baud_request(settings.baudrate),
      {com_port::SET_DATASIZE, {static_cast<std::uint8_t>(settings.bytesize)}, "data bits"},
      {com_port::SET_PARITY, {parity_value(settings.parity)}, "parity"},
      {com_port::SET_STOPSIZE, {static_cast<std::uint8_t>(settings.stopbits)}, "stop bits"},
      {com_port::SET_CONTROL, {flow_value(settings)}, "flow control"},
      {com_port::PURGE_DATA, {com_port::PURGE_BOTH}, "buffer purge"},
  };
}

Bytes request_message(const ComPortRequest& request) {
  Bytes payload = request.value;
  // The code must come first in the payload; it is put into a copy, so the request stays as it was
  // for matching the reply.
  payload.insert(payload.begin(), request.code);
  return telnet_subnegotiation(telnet::COM_PORT_OPTION, payload);
}

// The code is the same in each case; the control byte only picks the name used in messages.
ComPortRequest control_request(std::uint8_t control) {
  switch (control) {
    case com_port::CONTROL_BREAK_ON:
    case com_port::CONTROL_BREAK_OFF:
      return {com_port::SET_CONTROL, {control}, "BREAK"};
    case com_port::CONTROL_DTR_ON:
    case com_port::CONTROL_DTR_OFF:
      return {com_port::SET_CONTROL, {control}, "DTR"};
    case com_port::CONTROL_RTS_ON:
    case com_port::CONTROL_RTS_OFF:
      return {com_port::SET_CONTROL, {control}, "RTS"};
    default:
      return {com_port::SET_CONTROL, {control}, "flow control"};
  }
}

std::optional<Bytes> reply_value(const ComPortRequest& request, const Bytes& payload) {
  // An even parity request (3, 3) is answered by 103, 3. A reply with the code but no value still
  // counts as an answer and yields empty bytes, unlike the nullopt for a foreign payload.
  if (payload.empty() || payload[0] != request.code + com_port::SERVER_OFFSET) return std::nullopt;
  Bytes value(payload.begin() + 1, payload.end());
  // Some servers answer SET-BAUDRATE with eight bytes: the rate is the
  // first four.
  if (request.code == com_port::SET_BAUDRATE && value.size() > 4) value.resize(4);
  return value;
}

std::string describe_value(const ComPortRequest& request, const Bytes& value) {
  if (request.code == com_port::SET_BAUDRATE && value.size() == 4) {
    // Each byte is widened before its shift so that a high first byte cannot reach the sign bit of
    // an int. 00 00 25 80 gives 9600.
    const std::uint32_t rate = std::uint32_t{value[0]} << 24 | std::uint32_t{value[1]} << 16 |
                               std::uint32_t{value[2]} << 8 | value[3];
    return std::to_string(rate);
  }
  if (value.size() == 1) {
    const std::uint8_t v = value[0];
    if (request.code == com_port::SET_DATASIZE || request.code == com_port::SET_STOPSIZE)
      return request.code == com_port::SET_STOPSIZE && v == 3 ? "1.5" : std::to_string(v);
    if (request.code == com_port::SET_PARITY) {
      constexpr const char* PARITIES[] = {"none", "odd", "even", "mark", "space"};
      // Wire values start at 1 and the table at 0. A value outside the table, such as 6, drops
      // through to the hex form, "0x06".
      if (v >= 1 && v <= 5) return PARITIES[v - 1];
    }
    if (request.code == com_port::SET_CONTROL) {
      switch (v) {
        case com_port::CONTROL_NO_FLOW:
          return "none";
        case com_port::CONTROL_XON_XOFF:
          return "XON/XOFF";
        case com_port::CONTROL_HARDWARE:
          return "RTS/CTS";
        case com_port::CONTROL_BREAK_ON:
        case com_port::CONTROL_DTR_ON:
        case com_port::CONTROL_RTS_ON:
          return "on";
        case com_port::CONTROL_BREAK_OFF:
        case com_port::CONTROL_DTR_OFF:
        case com_port::CONTROL_RTS_OFF:
          return "off";
        default:
          break;
      }
    }
  }
  // Tested before the hex form, which would otherwise leave a bare "0x".
  if (value.empty()) return "nothing";
  std::string hex = "0x";
  for (std::uint8_t b : value) hex += fmt::format("{:02X}", b);
  return hex;
}

std::optional<ModemStatus> modem_state(const Bytes& payload) {
  // The exact size is checked first, so both bytes exist when they are read.
  if (payload.size() != 2 || payload[0] != com_port::NOTIFY_MODEMSTATE + com_port::SERVER_OFFSET)
    return std::nullopt;
  const std::uint8_t lines = payload[1];
  // Only the upper four bits are used: 0x30 means CTS and DSR are on, RI and CD off.
  return ModemStatus{.cts = (lines & 0x10) != 0,
                     .dsr = (lines & 0x20) != 0,
                     .ri = (lines & 0x40) != 0,
                     .cd = (lines & 0x80) != 0};
}

}  // namespace qor
