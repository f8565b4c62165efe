// Loading the program file, in every run that names one: the file must be an
// existing regular file whose first byte is the letter 'Z'. In mode write the
// record stream is also walked the way the upload will walk it, so a broken
// file is refused here, before anything is sent to the board.
//
// Errors end the run with a one-line message and status 1 (RunError).
#pragma once

#include <string>
#include <string_view>

#include "port/bytes.h"

namespace qor {

enum class ProgramUse {
  any,           // a mode that does not send the records: only the signature counts
  memory_write,  // mode write into memory
  flash_write,   // mode write with --flash
};

// Returns the record stream: the bytes after the 'Z'.
Bytes load_program(const std::string& filename, ProgramUse use);

}  // namespace qor
