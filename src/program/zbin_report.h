// What qor-zbin show prints about a record stream: every record in the
// stream (address, length, end), then what a memory upload would send and
// what a flash upload would do with it, decided by the same walks and tests
// the uploads apply before they send anything.
#pragma once

#include <string>

#include "base/bytes.h"
#include "program/program_format.h"

namespace qor {

// `stream` is the record stream (without the 'Z'); the text ends with "\n".
std::string describe_program(const std::string& filename, ProgramFormat format,
                             const Bytes& stream);

}  // namespace qor
