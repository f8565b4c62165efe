// Mode "write" with --flash: the records are assembled into one image based
// at 0x8000 (program/flash_image.h); the flash is cleared, the image written
// with a single command, and the board's verdict read 2 s after the last
// image byte (with --fast, as soon as it comes). With -x the program is then
// started from flash.
//
// Refusals before anything is sent: a broken record stream (message and
// status 1; the load has normally refused it already) and a first record not
// at 0x8000. A failed clear ends the run with nothing written; a failed write
// ends it too. A wrong acknowledgement ends the run (RunError); other link
// failures are printed and the verdict replies decide.
#pragma once

#include <string>

#include "link/qor_serial.h"
#include "sys/env.h"
#include "upload/verify.h"

namespace qor {

// With ReadBack::verify, what was written is read back and compared
// (upload/verify.h) after the upload and before -x; a difference ends the run.
void flash_upload(QORSerial& link, const std::string& filename, const Bytes& records, bool execute,
                  Env& env, ReadBack read_back = ReadBack::none);

}  // namespace qor
