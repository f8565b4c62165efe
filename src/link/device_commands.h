// The operations that need no program file: synchronisation with a manually
// reset board, raw hex sending, clearing and checking the flash, and starting
// code in memory or flash. Each is one short exchange through the link with
// its messages around it; errors that end the run raise RunError before
// anything is sent. A failed clear or check is reported
// and the run goes on.
#pragma once

#include <optional>
#include <string>

#include "link/qor_serial.h"
#include "link/wire_address.h"
#include "sys/env.h"

namespace qor {

// Asks for the reset button, waits `seconds` (env's sleep), then sends the
// sync command; reply 00 prints "Synced Successfully". A value below 1 waits
// nothing.
void sync_device(QORSerial& link, long seconds, Env& env);

// Splits the hex string at every single space (two spaces give an empty
// token) and writes each token on its own, printing each reply as a line.
// No hex string: error, status 1.
void send_raw(QORSerial& link, const std::optional<std::string>& hex_string);

void clear_flash(QORSerial& link);

// Needs the address and a length of at least 1 (else error, status 1).
void check_flash(QORSerial& link, const std::optional<WireAddress>& address, long length);

// With `flash` starts the flash program; otherwise the code at the address
// (`address_text` as the user typed it). Neither: error, status 1.
void execute_code(QORSerial& link, bool flash, const std::optional<std::string>& address_text,
                  const std::optional<WireAddress>& address);

}  // namespace qor
