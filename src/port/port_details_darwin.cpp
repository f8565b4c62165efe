// Port details on macOS: none yet. The ports are still found and listed by
// their device files; only the USB identity is missing, so `usb:` names match
// nothing here.
//
// The IOKit version would walk IOServiceMatching(kIOSerialBSDServiceValue),
// take kIODialinDeviceKey ("/dev/tty.usbserial-A10K3Q2X", the name the port
// prompt probes) as the path, and read idVendor, idProduct, "USB Vendor Name",
// "USB Product Name" and "USB Serial Number" from the first parent in the
// IOService plane that is a USB device (IORegistryEntrySearchCFProperty with
// kIORegistryIterateRecursively | kIORegistryIterateParents).
#include "port/port_details.h"

namespace qor {

std::vector<PortDetails> serial_port_details() { return {}; }

}  // namespace qor
