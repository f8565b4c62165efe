// Arguments of the chosen operation that can be refused from the command line
// alone, before any port is chosen or opened: a length too large for the
// length field of the mode's command (memory read, flash read, flash check);
// and what the program file given is used for. Both come from the mode's row
// of the operations' table (run/operations.h).
#pragma once

#include <optional>
#include <string>

#include "program/program_file.h"
#include "run/options.h"

namespace qor {

// The one-line error message, or nothing when the arguments can go on.
std::optional<std::string> operation_argument_error(const Options& options);

// A mode that sends the file's records (write) sends them into flash with
// -k, else into memory; in every other mode the file is only loaded and
// tested.
ProgramUse program_use(const Options& options);

}  // namespace qor
