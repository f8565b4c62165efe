// The Linux source of port details: the tty entries of sysfs, each followed
// up its device link to the USB device it belongs to, and the
// /dev/serial/by-id/ links udev keeps for USB serial devices.
#pragma once

#include <filesystem>
#include <vector>

#include "port/port_details.h"

namespace qor {

// Reads the tree under `root` ("/" on a running system): every entry of
// root/sys/class/tty with a `device` link is the port /dev/NAME. Walking up
// from the device, the first directory with idVendor and idProduct is the USB
// device; its manufacturer, product and serial files give the texts, and the
// directory below it on the way to the tty, the interface
// ("1-2.3:1.0"), gives the place and the interface number. The
// alias is the link in root/dev/serial/by-id that leads to root/dev/NAME.
// Missing files leave their fields empty; an unreadable tree gives no ports.
// Sorted by path.
std::vector<PortDetails> sysfs_port_details(const std::filesystem::path& root);

}  // namespace qor
