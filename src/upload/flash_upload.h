// Mode "write" with --flash: clear the flash, assemble the records into one
// image based at 0x8000, write it with one command and, with -x, start it.
#pragma once

#include <string>

#include "link/qor_serial.h"

namespace qor {

void flash_upload(QORSerial& link, const std::string& filename, const Bytes& records,
                  bool execute);

}  // namespace qor
