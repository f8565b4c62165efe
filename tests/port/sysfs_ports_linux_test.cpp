#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

#include "port/sysfs_ports.h"
#include "ports/named_port.h"
#include "ports/port_listing.h"
#include "rack/rack_run.h"
#include "support/fake_env.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

// A port the system knows nothing more about.
PortDetails bare_port(std::string path) {
  PortDetails port;
  port.path = std::move(path);
  return port;
}

// A small tree laid out like sysfs and /dev on a machine with an FTDI
// adapter, a CDC-ACM board, a 16550 port on the mainboard, two identical
// adapters told apart by their serial numbers, and the virtual terminals and
// pseudo-terminal master that every machine has.
class SysfsTree : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/qor-sysfs-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    root_ = name;

    const std::string hub = "sys/devices/pci0000:00/0000:00:14.0/usb1/";
    usb_device(hub + "1-1", "0403", "6001", "FTDI", "FT232R USB UART", "A10K3Q2X");
    usb_serial_tty(hub + "1-1/1-1:1.0", "ttyUSB0");
    usb_device(hub + "1-2", "2e8a", "000a", "Raspberry Pi", "Pico", "E66038B7133F4C2F");
    acm_tty(hub + "1-2/1-2:1.0", "ttyACM0");
    usb_device(hub + "1-3", "0403", "6015", "FTDI", "FT231X USB UART", "DN05ABCD");
    usb_serial_tty(hub + "1-3/1-3:1.0", "ttyUSB1");
    usb_device(hub + "1-4", "0403", "6015", "FTDI", "FT231X USB UART", "DN05ABCE");
    usb_serial_tty(hub + "1-4/1-4:1.0", "ttyUSB2");
    // The 16550: a port on the mainboard, not on USB.
    acm_tty("sys/devices/pnp0/00:05", "ttyS0");
    // No device link: not a serial port.
    virtual_tty("tty0");
    virtual_tty("ptmx");

    by_id("usb-FTDI_FT232R_USB_UART_A10K3Q2X-if00-port0", "ttyUSB0");
    by_id("usb-Raspberry_Pi_Pico_E66038B7133F4C2F-if00", "ttyACM0");
    by_id("usb-FTDI_FT231X_USB_UART_DN05ABCD-if00-port0", "ttyUSB1");
    by_id("usb-FTDI_FT231X_USB_UART_DN05ABCE-if00-port0", "ttyUSB2");
  }

  void TearDown() override { fs::remove_all(root_); }

  void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << '\n';
  }

  void usb_device(const std::string& dir, const char* vid, const char* pid, const char* maker,
                  const char* product, const char* serial) {
    write(root_ / dir / "idVendor", vid);
    write(root_ / dir / "idProduct", pid);
    write(root_ / dir / "manufacturer", maker);
    write(root_ / dir / "product", product);
    write(root_ / dir / "serial", serial);
    write(root_ / dir / "bDeviceClass", "00");
  }

  // A tty whose device is the parent directory `device`, with the class link
  // /sys/class/tty/NAME and the device file /dev/NAME.
  void tty(const std::string& device_dir, const std::string& tty_dir, const std::string& name,
           const std::string& device_link) {
    fs::create_directories(root_ / device_dir);
    fs::create_directories(root_ / tty_dir);
    write(root_ / tty_dir / "dev", "188:0");
    fs::create_directory_symlink(device_link, root_ / tty_dir / "device");
    fs::create_directories(root_ / "sys/class/tty");
    fs::create_directory_symlink("../../" + tty_dir.substr(4), root_ / "sys/class/tty" / name);
    write(root_ / "dev" / name, "");
  }

  // usb-serial: interface/ttyUSB0/tty/ttyUSB0, device -> ../../../ttyUSB0.
  void usb_serial_tty(const std::string& interface, const std::string& name) {
    write(root_ / interface / "bInterfaceNumber", "00");
    std::string port = interface + "/" + name;
    tty(port, port + "/tty/" + name, name, "../../../" + name);
  }

  // cdc-acm (and the mainboard port): device/tty/NAME, device -> the device.
  void acm_tty(const std::string& device, const std::string& name) {
    std::string last = fs::path(device).filename().string();
    tty(device, device + "/tty/" + name, name, "../../../" + last);
  }

  void virtual_tty(const std::string& name) {
    std::string dir = "sys/devices/virtual/tty/" + name;
    write(root_ / dir / "dev", "4:0");
    fs::create_directories(root_ / "sys/class/tty");
    fs::create_directory_symlink("../../devices/virtual/tty/" + name,
                                 root_ / "sys/class/tty" / name);
    write(root_ / "dev" / name, "");
  }

  void by_id(const std::string& link, const std::string& name) {
    fs::create_directories(root_ / "dev/serial/by-id");
    fs::create_symlink("../../" + name, root_ / "dev/serial/by-id" / link);
  }

  fs::path root_;
};

// A port on USB, plugged in at `place` ("1-2:1.0", interface 0).
PortDetails usb(std::string path, std::uint16_t vid, std::uint16_t pid, std::string maker,
                std::string product, std::string serial, std::string alias, std::string place) {
  const int interface = place.back() - '0';
  return PortDetails{std::move(path),    UsbIds{vid, pid},  std::move(maker),
                     std::move(product), std::move(serial), "/dev/serial/by-id/" + alias,
                     std::move(place),   interface};
}

TEST_F(SysfsTree, EveryPortWithItsUsbDeviceAndAlias) {
  const std::vector<PortDetails> expected = {
      usb("/dev/ttyACM0", 0x2e8a, 0x000a, "Raspberry Pi", "Pico", "E66038B7133F4C2F",
          "usb-Raspberry_Pi_Pico_E66038B7133F4C2F-if00", "1-2:1.0"),
      bare_port("/dev/ttyS0"),
      usb("/dev/ttyUSB0", 0x0403, 0x6001, "FTDI", "FT232R USB UART", "A10K3Q2X",
          "usb-FTDI_FT232R_USB_UART_A10K3Q2X-if00-port0", "1-1:1.0"),
      usb("/dev/ttyUSB1", 0x0403, 0x6015, "FTDI", "FT231X USB UART", "DN05ABCD",
          "usb-FTDI_FT231X_USB_UART_DN05ABCD-if00-port0", "1-3:1.0"),
      usb("/dev/ttyUSB2", 0x0403, 0x6015, "FTDI", "FT231X USB UART", "DN05ABCE",
          "usb-FTDI_FT231X_USB_UART_DN05ABCE-if00-port0", "1-4:1.0"),
  };
  const auto ports = sysfs_port_details(root_);
  ASSERT_EQ(ports.size(), expected.size());
  for (std::size_t k = 0; k < ports.size(); ++k) EXPECT_EQ(ports[k], expected[k]) << k;
}

TEST_F(SysfsTree, MissingTextsStayEmpty) {
  // A cheap adapter reports no serial number and no manufacturer, and udev
  // made no by-id link for it.
  fs::remove(root_ / "sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/serial");
  fs::remove(root_ / "sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/manufacturer");
  fs::remove(root_ / "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3Q2X-if00-port0");
  const auto ports = sysfs_port_details(root_);
  auto port = std::find_if(ports.begin(), ports.end(),
                           [](const PortDetails& p) { return p.path == "/dev/ttyUSB0"; });
  ASSERT_NE(port, ports.end());
  EXPECT_EQ(*port,
            (PortDetails{"/dev/ttyUSB0", UsbIds{0x0403, 0x6001}, "", "FT232R USB UART", "", "",
                         "1-1:1.0", 0}));
}

// A farm's rack: a hub on port 5 with two identical adapters that report no
// serial number, and a dual-port chip on port 6 whose two interfaces share
// one serial number. Only the place tells them apart.
class FarmTree : public SysfsTree {
 protected:
  void SetUp() override {
    SysfsTree::SetUp();
    const std::string hub = "sys/devices/pci0000:00/0000:00:14.0/usb1/1-5/";
    write(root_ / hub / "idVendor", "05e3");
    write(root_ / hub / "idProduct", "0608");
    for (const char* port : {"1-5.1", "1-5.2"}) {
      write(root_ / hub / port / "idVendor", "1a86");
      write(root_ / hub / port / "idProduct", "7523");
      write(root_ / hub / port / "product", "USB Serial");
    }
    usb_serial_tty(hub + "1-5.1/1-5.1:1.0", "ttyUSB3");
    usb_serial_tty(hub + "1-5.2/1-5.2:1.0", "ttyUSB4");
    const std::string chip = "sys/devices/pci0000:00/0000:00:14.0/usb1/1-6";
    usb_device(chip, "0403", "6010", "FTDI", "Dual RS232-HS", "FT2DUAL");
    usb_serial_tty(chip + "/1-6:1.0", "ttyUSB5");
    usb_serial_tty(chip + "/1-6:1.1", "ttyUSB6");
  }
};

TEST_F(FarmTree, EachPortHasItsPlaceAndInterface) {
  struct Case {
    std::string path;
    std::string place;
    int interface;
  };
  const Case cases[] = {
      {"/dev/ttyUSB3", "1-5.1:1.0", 0},
      {"/dev/ttyUSB4", "1-5.2:1.0", 0},
      {"/dev/ttyUSB5", "1-6:1.0", 0},
      {"/dev/ttyUSB6", "1-6:1.1", 1},
  };
  const auto ports = sysfs_port_details(root_);
  for (const Case& c : cases) {
    auto port = std::find_if(ports.begin(), ports.end(),
                             [&](const PortDetails& p) { return p.path == c.path; });
    ASSERT_NE(port, ports.end()) << c.path;
    EXPECT_EQ(port->usb_path, c.place) << c.path;
    EXPECT_EQ(port->interface_number, c.interface) << c.path;
  }
  // The mainboard's port has no place.
  auto mainboard = std::find_if(ports.begin(), ports.end(),
                                [](const PortDetails& p) { return p.path == "/dev/ttyS0"; });
  ASSERT_NE(mainboard, ports.end());
  EXPECT_EQ(mainboard->usb_path, "");
  EXPECT_EQ(mainboard->interface_number, std::nullopt);
}

// The whole way from the tree: each port of the rack named by its place,
// --all over both ports of the chip, and --list showing the places.
TEST_F(FarmTree, EachPortIsNamedByItsPlace) {
  const auto details = [this] { return sysfs_port_details(root_); };
  testing::FakeEnv env;
  const PortSource source{details, [](const PortName&, std::chrono::milliseconds) { return true; }};
  for (const auto& [name, path] : {std::pair{"usb-path:1-5.1:1.0", "/dev/ttyUSB3"},
                                   {"usb-path:1-5.2:1.0", "/dev/ttyUSB4"},
                                   {"usb-path:1-6:1.0", "/dev/ttyUSB5"},
                                   {"usb-path:1-6:1.1", "/dev/ttyUSB6"}})
    EXPECT_EQ(named_port(name, std::nullopt, env, source).text, path) << name;

  EXPECT_EQ(every_board_of("usb:0403:6010", details()),
            (std::vector<RackBoard>{{"FT2DUAL-if00", "/dev/ttyUSB5"},
                                    {"FT2DUAL-if01", "/dev/ttyUSB6"}}));

  std::ostringstream stream;
  Output out(stream);
  print_port_listing({"/dev/ttyUSB4", "/dev/ttyUSB6", "/dev/ttyS0"}, details(), out);
  EXPECT_EQ(stream.str(),
            "/dev/ttyUSB4  1a86:7523  \"USB Serial\"  usb-path:1-5.2:1.0  interface 0\n"
            "/dev/ttyUSB6  0403:6010  \"FTDI\" \"Dual RS232-HS\"  serial FT2DUAL  usb-path:1-6:1.1  "
            "interface 1\n"
            "/dev/ttyS0\n");
}

TEST(Sysfs, NoTreeGivesNoPorts) {
  EXPECT_TRUE(sysfs_port_details("/nonexistent/qor-sysfs").empty());
}

}  // namespace
}  // namespace qor
