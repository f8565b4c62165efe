// Loading the program file, in every run that names one: the file must be an
// existing regular file whose first byte is the letter 'Z', or an Intel HEX,
// S-record or ELF file, which is converted to the record stream a Z-bin file
// of the same program would hold (see program_format.h). In mode write the
// record stream is also walked the way the upload will walk it, so a broken
// file is refused here, before anything is sent to the board; a converted
// program that a flash upload could not take (see converted_flash_refusal)
// is refused here too, in its own addresses.
//
// Errors end the run with a one-line message and status 1 (RunError).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "program/program_format.h"

namespace qor {

enum class ProgramUse {
  any,           // a mode that does not send the records: only the signature counts
  memory_write,  // mode write into memory
  flash_write,   // mode write with --flash
};

// A file in another format, converted before the port is opened, so that a
// fault in it is refused before anything happens on the line. Nothing for a
// Z-bin file and for a file the load refuses anyway (missing, unreadable, of
// no known format): load_program() reports those at its own step, as always.
std::optional<Bytes> convert_program(const std::string& filename);

// Returns the record stream: the bytes after the 'Z', or the stream converted
// from another format (`converted`, when convert_program() already made it).
Bytes load_program(const std::string& filename, ProgramUse use,
                   const std::optional<Bytes>& converted = std::nullopt);

// The record stream of the file as load_program() finds it, or its message,
// without ending a run (for qor-zbin).
ProgramConversion read_program_file(const std::string& filename);

}  // namespace qor
