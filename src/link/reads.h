// Mode "read": a block of memory or flash, printed as a hex dump.
#pragma once

#include <optional>

#include "cli/address.h"
#include "link/qor_serial.h"

namespace qor {

void read_memory(QORSerial& link, const std::optional<WireAddress>& address, long length);
void read_flash(QORSerial& link, long length);

}  // namespace qor
