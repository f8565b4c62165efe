/*
 * Maps the mode and the flash flag to the length field to test and to the use of the program file;
 * the limits themselves come from length_field_error().
 */
#include "cli/operation_arguments.h"

#include "link/length_fields.h"

namespace qor {

std::optional<std::string> operation_argument_error(const Options& options) {
  if (options.mode == Mode::read)
    return length_field_error(options.flash ? LengthField::flash_read : LengthField::memory_read,
                              options.length);
  if (options.mode == Mode::check)
    return length_field_error(LengthField::flash_check, options.length);
  // In modes other than read and check, the length is not looked at.
  return std::nullopt;
}

ProgramUse program_use(const Options& options) {
  if (options.mode != Mode::write) return ProgramUse::any;
  return options.flash ? ProgramUse::flash_write : ProgramUse::memory_write;
}

}  // namespace qor
