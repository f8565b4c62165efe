// Mode "read": a block of memory or flash, printed as a hex dump of whatever
// arrived before the line fell silent. A missing address or length, or a
// length too large for the command's field, prints its error and ends the run
// with status 1 before anything is sent.
#pragma once

#include <optional>

#include "link/wire_address.h"
#include "link/qor_serial.h"

namespace qor {

// Rows labelled from the address the user gave.
void read_memory(QORSerial& link, const std::optional<WireAddress>& address, long length);
// Always from flash address 0.
void read_flash(QORSerial& link, long length);

}  // namespace qor
