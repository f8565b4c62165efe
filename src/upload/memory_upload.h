// Mode "write" into memory: each Z-bin record with its own write command,
// then, with -x, a start at the first record's address.
#pragma once

#include <string>

#include "link/qor_serial.h"

namespace qor {

void memory_upload(QORSerial& link, const std::string& filename, const Bytes& records,
                   bool execute);

}  // namespace qor
