// Mode "write" into memory: each Z-bin record goes to the board with its own
// write command (no reply is read), up to the first zero-length record; with
// -x the program is then started at the first record's address.
//
// The record stream is walked once before anything is sent; a broken stream
// is refused with its message and status 1 (the load has normally refused it
// already). A wrong acknowledgement ends the run (RunError); other link
// failures are printed by the link and the upload goes on.
#pragma once

#include <string>

#include "link/qor_serial.h"
#include "sys/env.h"
#include "upload/verify.h"

namespace qor {

// With ReadBack::verify, what was written is read back and compared
// (upload/verify.h) after the upload and before -x; a difference ends the run.
void memory_upload(QORSerial& link, const std::string& filename, const Bytes& records, bool execute,
                   Env& env, ReadBack read_back = ReadBack::none);

}  // namespace qor
