// The operations that need no program file: synchronisation with a manually
// reset board, raw hex sending, clearing and checking the flash, and starting
// code in memory or flash. Each is one short exchange through the link with
// its messages around it; errors that end the run throw RunExit.
#pragma once

#include <optional>
#include <string>

#include "cli/address.h"
#include "link/qor_serial.h"

namespace qor {

void sync_device(QORSerial& link, long seconds);
void send_raw(QORSerial& link, const std::optional<std::string>& hex_string);
void clear_flash(QORSerial& link);
void check_flash(QORSerial& link, const std::optional<WireAddress>& address, long length);
void execute_code(QORSerial& link, bool flash, const std::optional<std::string>& address_text,
                  const std::optional<WireAddress>& address);

}  // namespace qor
