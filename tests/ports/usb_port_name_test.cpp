/*
 * Covers port names made of USB vendor and product ids with an optional serial number. A text is
 * recognised by its prefix, parsed into a spec, and matched against a fixed table of ports;
 * usb_port_error then turns anything but a single match into a message. Recognising and parsing
 * are separate steps, so a text can count as a USB name and still be refused as malformed.
 */
#include "ports/usb_port_name.h"

#include <gtest/gtest.h>

#include "support/bare_port.h"

namespace qor {
namespace {

using testing::bare_port;

// Sets only the fields that matching and its messages are tested on; the others keep their
// defaults.
PortDetails usb_port(std::string path, std::uint16_t vid, std::uint16_t pid, std::string serial) {
  PortDetails port;
  port.path = std::move(path);
  port.usb = UsbIds{vid, pid};
  port.serial_number = std::move(serial);
  return port;
}

// An FTDI adapter, two identical adapters told apart by serial number, a
// board without a serial number, and a port on no USB device.
const std::vector<PortDetails> PORTS = {
    usb_port("/dev/ttyUSB0", 0x0403, 0x6001, "A10K3Q2X"),
    usb_port("/dev/ttyUSB1", 0x0403, 0x6015, "DN05ABCD"),
    usb_port("/dev/ttyUSB2", 0x0403, 0x6015, "DN05ABCE"),
    usb_port("/dev/ttyACM0", 0x2e8a, 0x000a, ""),
    bare_port("/dev/ttyS0"),
};

TEST(UsbPortSpec, TextsThatNameAUsbPort) {
  EXPECT_TRUE(names_usb_port("usb:0403:6001"));
  // The bare prefix is enough here, although the parser below refuses it. That way a half-written
  // name is reported as malformed and not taken for a device path.
  EXPECT_TRUE(names_usb_port("usb:"));
  EXPECT_FALSE(names_usb_port("/dev/ttyUSB0"));
  EXPECT_FALSE(names_usb_port("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3Q2X-if00-port0"));
  EXPECT_FALSE(names_usb_port("COM3"));

  struct Case {
    const char* text;
    std::optional<UsbPortSpec> expected;
  };
  // Each id has one to four hex digits without sign or 0x: 403 reads as 0x0403, while 04031 is one
  // digit too long. Everything after the third colon is the serial number, so a:b stays whole, but
  // an empty one is refused.
  const Case cases[] = {
      {"usb:0403:6001", UsbPortSpec{{0x0403, 0x6001}, std::nullopt}},
      {"usb:2E8A:000A", UsbPortSpec{{0x2e8a, 0x000a}, std::nullopt}},
      {"usb:403:6001", UsbPortSpec{{0x0403, 0x6001}, std::nullopt}},
      {"usb:0403:6001:A10K3Q2X", UsbPortSpec{{0x0403, 0x6001}, "A10K3Q2X"}},
      {"usb:0403:6001:a:b", UsbPortSpec{{0x0403, 0x6001}, "a:b"}},
      {"usb:", std::nullopt},
      {"usb:0403", std::nullopt},
      {"usb:0403:", std::nullopt},
      {"usb::6001", std::nullopt},
      {"usb:0403:6001:", std::nullopt},
      {"usb:04031:6001", std::nullopt},
      {"usb:0x403:6001", std::nullopt},
      {"usb:-403:6001", std::nullopt},
      {"usb:04g3:6001", std::nullopt},
      {"usb:0403-6001", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_usb_port_spec(c.text), c.expected) << c.text;
}

TEST(UsbPortSpec, MatchesNoneOneOrSeveralPorts) {
  struct Case {
    const char* wanted;
    std::vector<std::string> paths;
  };
  // Ids are compared as numbers, so a finds 000a. Ids and serial number must both fit: DN05ABCD
  // exists, but on a 6015 device, so asking for it with 6001 finds nothing.
  const Case cases[] = {
      {"usb:0403:6001", {"/dev/ttyUSB0"}},
      {"usb:0403:6001:A10K3Q2X", {"/dev/ttyUSB0"}},
      {"usb:0403:6001:a10k3q2x", {"/dev/ttyUSB0"}},  // serial numbers in any case
      {"usb:0403:6001:A10K3Q2", {}},                 // no prefix matching
      {"usb:0403:6001:DN05ABCD", {}},
      {"usb:0403:6015", {"/dev/ttyUSB1", "/dev/ttyUSB2"}},
      {"usb:0403:6015:DN05ABCE", {"/dev/ttyUSB2"}},
      {"usb:2E8A:000a", {"/dev/ttyACM0"}},  // hex ids in any case
      {"usb:2e8a:a", {"/dev/ttyACM0"}},
      {"usb:1a86:7523", {}},
      {"usb:0:0", {}},  // a port on no USB device has no ids at all
  };
  for (const Case& c : cases) {
    std::vector<std::string> paths;
    // The spec is dereferenced unchecked, so a malformed text does not belong in this table.
    for (const PortDetails& port : matching_ports(*parse_usb_port_spec(c.wanted), PORTS))
      paths.push_back(port.path);
    EXPECT_EQ(paths, c.paths) << c.wanted;
  }
}

TEST(UsbPortSpec, ErrorsNameTheSpecAndListSeveralMatches) {
  auto matches = [](const char* wanted) { return matching_ports(*parse_usb_port_spec(wanted), PORTS); };
  EXPECT_EQ(usb_port_error("usb:0403:6001", matches("usb:0403:6001")), std::nullopt);
  EXPECT_EQ(usb_port_error("usb:1a86:7523", matches("usb:1a86:7523")),
            "Error: no serial port matches usb:1a86:7523");
  EXPECT_EQ(usb_port_error("usb:0403:6015", matches("usb:0403:6015")),
            "Error: several serial ports match usb:0403:6015; add the serial number: "
            "usb:VID:PID:SERIAL\n"
            "\t/dev/ttyUSB1\tserial DN05ABCD\n"
            "\t/dev/ttyUSB2\tserial DN05ABCE");
  // An empty match list would otherwise mean that no port matches; the form of the name is checked
  // first and gives the more useful message.
  EXPECT_EQ(usb_port_error("usb:0403", {}),
            "Error: usb:0403 is not a USB port name; write usb:VID:PID or usb:VID:PID:SERIAL "
            "with hexadecimal ids");

  // Passed on directly, without matching. One twin has no serial number, which the message says in
  // words; the other's holds a terminal escape sequence, which must come out as visible text.
  std::vector<PortDetails> twins = {usb_port("/dev/ttyACM0", 0x2e8a, 0x000a, ""),
                                    usb_port("/dev/ttyACM1", 0x2e8a, 0x000a, "\x1b[2J")};
  EXPECT_EQ(usb_port_error("usb:2e8a:000a", twins),
            "Error: several serial ports match usb:2e8a:000a; add the serial number: "
            "usb:VID:PID:SERIAL\n"
            "\t/dev/ttyACM0\tno serial number\n"
            "\t/dev/ttyACM1\tserial \\x1b[2J");
}

}  // namespace
}  // namespace qor
