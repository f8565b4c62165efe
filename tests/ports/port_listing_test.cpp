/*
 * Compares the text line and the JSON event of a serial port with exact expected strings. A single
 * port goes through port_listing_line or port_event, which take a path and a pointer to its
 * details, null when nothing is known about it. print_port_listing takes the paths to show and the
 * details as two separate lists and joins them by path. Listings are captured through an Output on
 * a string stream, so spacing and line ends are part of what is compared.
 */
#include "ports/port_listing.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/event_catalog.h"
#include "report/json_lines.h"
#include "support/bare_port.h"
#include "support/farm_ports.h"

namespace qor {
namespace {

using testing::bare_port;

// All texts are filled in, but the place and interface are left unset, so a test that needs them
// sets them itself.
PortDetails ftdi() {
  return {"/dev/ttyUSB0", UsbIds{0x0403, 0x6001},
          "FTDI",         "FT232R USB UART",
          "A10K3Q2X",     "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3Q2X-if00-port0"};
}

TEST(PortListing, OneLineWithWhatIsKnown) {
  struct Case {
    PortDetails details;
    std::string line;
  };
  // Empty texts leave no gap or quotes in the line. The ids keep four digits, so 0x000a shows as
  // 000a.
  PortDetails no_texts{"/dev/ttyACM0", UsbIds{0x2e8a, 0x000a}, "", "", "", ""};
  PortDetails product_only = no_texts;
  product_only.product = "Pico";
  PortDetails windows{"COM3", UsbIds{0x1a86, 0x7523}, "wch.cn", "USB-SERIAL CH340", "", ""};
  // Without USB ids the line goes straight from the path to the quoted texts.
  PortDetails mainboard{"COM1", std::nullopt, "(Standard port types)", "Communications Port", "",
                        ""};
  // The backslash is escaped as well, as \x5c, so a device that sends the visible characters of an
  // escape cannot pass for one that sends the control byte itself.
  PortDetails hostile = no_texts;
  hostile.product = "Evil\x1b]0;owned\x07\\";
  const Case cases[] = {
      {ftdi(),
       "/dev/ttyUSB0  0403:6001  \"FTDI\" \"FT232R USB UART\"  serial A10K3Q2X  "
       "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3Q2X-if00-port0"},
      {no_texts, "/dev/ttyACM0  2e8a:000a"},
      {product_only, "/dev/ttyACM0  2e8a:000a  \"Pico\""},
      {windows, "COM3  1a86:7523  \"wch.cn\" \"USB-SERIAL CH340\""},
      {mainboard, "COM1  \"(Standard port types)\" \"Communications Port\""},
      {bare_port("/dev/ttyS0"), "/dev/ttyS0"},
      // Terminal control sequences from a device are shown, not obeyed.
      {hostile, "/dev/ttyACM0  2e8a:000a  \"Evil\\x1b]0;owned\\x07\\x5c\""},
  };
  for (const Case& c : cases) EXPECT_EQ(port_listing_line(c.details.path, &c.details), c.line);
  EXPECT_EQ(port_listing_line("/dev/ttyS4", nullptr), "/dev/ttyS4");
}

// The place comes last, as the name -d takes, with the interface number.
TEST(PortListing, AUsbPortShowsItsPlaceAndInterface) {
  PortDetails second = ftdi();
  second.usb_path = "1-6:1.1";
  second.interface_number = 1;
  std::ostringstream stream;
  Output out(stream);
  // Lines follow the order of this first list: /dev/ttyUSB0 is asked for last and printed last.
  print_port_listing({"/dev/ttyUSB3", "/dev/ttyUSB6", "/dev/ttyS0", "/dev/ttyUSB0"},
                     testing::farm_ports(), out);
  EXPECT_EQ(stream.str(),
            "/dev/ttyUSB3  1a86:7523  usb-path:1-5.1:1.0  interface 0\n"
            "/dev/ttyUSB6  0403:6010  serial FT2DUAL  usb-path:1-6:1.1  interface 1\n"
            "/dev/ttyS0\n"
            "/dev/ttyUSB0  0403:6001  serial A10K3Q2X  usb-path:1-1:1.0  interface 0\n");
  // With every field known, the by-id alias stands between the serial number and the place.
  EXPECT_EQ(port_listing_line(second.path, &second),
            "/dev/ttyUSB0  0403:6001  \"FTDI\" \"FT232R USB UART\"  serial A10K3Q2X  "
            "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3Q2X-if00-port0  usb-path:1-6:1.1  "
            "interface 1");
}

// With --json the place and the interface follow the other fields, only for
// a port whose place is known.
TEST(PortListing, TheEventOfAUsbPortHasItsPlace) {
  const auto ports = testing::farm_ports();
  // The index relies on /dev/ttyUSB6 being the fifth entry of farm_ports(). Unknown texts appear
  // as null, while an unknown place leaves its two fields out altogether.
  EXPECT_EQ(json_line(port_event(ports[4].path, &ports[4])),
            "{\"event\":\"port\",\"path\":\"/dev/ttyUSB6\",\"vid\":\"0403\",\"pid\":\"6010\","
            "\"manufacturer\":null,\"product\":null,\"serial\":\"FT2DUAL\",\"alias\":null,"
            "\"usb_path\":\"1-6:1.1\",\"interface\":1}\n");
  EXPECT_EQ(json_line(port_event("/dev/ttyS0", nullptr)),
            "{\"event\":\"port\",\"path\":\"/dev/ttyS0\",\"vid\":null,\"pid\":null,"
            "\"manufacturer\":null,\"product\":null,\"serial\":null,\"alias\":null}\n");
  for (const PortDetails& port : ports)
    EXPECT_EQ(catalog_fault(port_event(port.path, &port)), "") << port.path;
}

// The details come in another order than the paths and have no entry for /dev/ttyAMA0, which still
// gets a line with its bare path.
TEST(PortListing, TheOpenedPortsInTheirOrderWithTheirDetails) {
  std::ostringstream stream;
  Output out(stream);
  print_port_listing({"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyAMA0"},
                     {ftdi(), bare_port("/dev/ttyS0")}, out);
  EXPECT_EQ(stream.str(),
            "/dev/ttyS0\n"
            "/dev/ttyUSB0  0403:6001  \"FTDI\" \"FT232R USB UART\"  serial A10K3Q2X  "
            "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3Q2X-if00-port0\n"
            "/dev/ttyAMA0\n");
}

// Details alone do not make a listing: the FTDI port is described but not among the paths, so the
// message appears.
TEST(PortListing, NoPortIsSaidSo) {
  std::ostringstream stream;
  Output out(stream);
  print_port_listing({}, {ftdi()}, out);
  EXPECT_EQ(stream.str(), "Sorry, No available serial port found\n");
}

}  // namespace
}  // namespace qor
