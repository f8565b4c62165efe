// Port details on macOS from IOKit: every serial BSD service
// (kIOSerialBSDServiceValue), its dial-in device ("/dev/tty.usbserial-A10K3Q2X",
// the name the port prompt probes) as the path, and from the nearest entry
// above it in the IOService plane that has them: idVendor and idProduct, the
// USB vendor, product and serial number texts, bInterfaceNumber and
// locationID, from which the place is made (usb_location_id.h).
#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/IOBSD.h>
#include <IOKit/IOKitLib.h>
#include <IOKit/serial/IOSerialKeys.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "port/port_details.h"
#include "port/usb_location_id.h"

namespace qor {
namespace {

// The property `key` of the service or of the nearest entry above it; the
// caller releases it. Null when none has it.
CFTypeRef property_above(io_object_t service, const char* key) {
  CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8);
  if (name == nullptr) return nullptr;
  CFTypeRef value = IORegistryEntrySearchCFProperty(
      service, kIOServicePlane, name, kCFAllocatorDefault,
      kIORegistryIterateRecursively | kIORegistryIterateParents);
  CFRelease(name);
  return value;
}

std::string text_of(CFTypeRef value) {
  std::string text;
  if (value != nullptr && CFGetTypeID(value) == CFStringGetTypeID()) {
    char buffer[1024] = {};
    if (CFStringGetCString(static_cast<CFStringRef>(value), buffer, sizeof buffer,
                           kCFStringEncodingUTF8))
      text = buffer;
  }
  if (value != nullptr) CFRelease(value);
  return text;
}

std::optional<std::int64_t> number_of(CFTypeRef value) {
  std::optional<std::int64_t> number;
  if (value != nullptr && CFGetTypeID(value) == CFNumberGetTypeID()) {
    std::int64_t read = 0;
    if (CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &read))
      number = read;
  }
  if (value != nullptr) CFRelease(value);
  return number;
}

PortDetails details_of(io_object_t service) {
  PortDetails port;
  port.path = text_of(IORegistryEntryCreateCFProperty(service, CFSTR(kIODialinDeviceKey),
                                                      kCFAllocatorDefault, 0));
  const auto vendor = number_of(property_above(service, "idVendor"));
  const auto product = number_of(property_above(service, "idProduct"));
  if (!vendor || !product) return port;
  port.usb = UsbIds{static_cast<std::uint16_t>(*vendor), static_cast<std::uint16_t>(*product)};
  port.manufacturer = text_of(property_above(service, "USB Vendor Name"));
  port.product = text_of(property_above(service, "USB Product Name"));
  port.serial_number = text_of(property_above(service, "USB Serial Number"));
  const auto interface = number_of(property_above(service, "bInterfaceNumber"));
  port.interface_number = static_cast<int>(interface.value_or(0));
  if (const auto location = number_of(property_above(service, "locationID")))
    port.usb_path = usb_place_from_location_id(static_cast<std::uint32_t>(*location),
                                               *port.interface_number)
                        .value_or("");
  return port;
}

}  // namespace

std::vector<PortDetails> serial_port_details() {
  std::vector<PortDetails> ports;
  CFMutableDictionaryRef matching = IOServiceMatching(kIOSerialBSDServiceValue);
  if (matching == nullptr) return ports;
  io_iterator_t services = 0;
  // IOServiceGetMatchingServices takes the dictionary's reference; MACH_PORT_NULL is
  // the default main port on every version of the system.
  if (IOServiceGetMatchingServices(MACH_PORT_NULL, matching, &services) != KERN_SUCCESS)
    return ports;
  for (io_object_t service = IOIteratorNext(services); service != 0;
       service = IOIteratorNext(services)) {
    PortDetails port = details_of(service);
    IOObjectRelease(service);
    if (!port.path.empty()) ports.push_back(std::move(port));
  }
  IOObjectRelease(services);
  return ports;
}

}  // namespace qor
