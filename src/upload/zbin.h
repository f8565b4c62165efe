// The Z-bin program file: the letter 'Z', then records of a 3-byte load
// address (low, high, bank), a 3-byte length (low, middle, high) and the data.
#pragma once

#include <string>

#include "port/serial_port.h"

namespace qor {

// Reads the file and tests its signature; returns the record stream (the
// bytes after the 'Z'). Prints the error and ends the run (RunExit 1) for a
// missing file or a wrong signature.
Bytes load_program(const std::string& filename);

}  // namespace qor
