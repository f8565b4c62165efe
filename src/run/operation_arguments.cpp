/*
 * Answers from the mode's row in the operations' table; a mode without a row, or whose row has no
 * argument check or sends no program, gets no error and ProgramUse::any.
 */
#include "run/operation_arguments.h"

#include "run/operations.h"

namespace qor {

std::optional<std::string> operation_argument_error(const Options& options) {
  const Operation* operation = find_operation(options.mode);
  if (!operation || !operation->argument_error) return std::nullopt;
  return operation->argument_error(options);
}

ProgramUse program_use(const Options& options) {
  const Operation* operation = find_operation(options.mode);
  if (!operation || !operation->sends_program) return ProgramUse::any;
  return options.flash ? ProgramUse::flash_write : ProgramUse::memory_write;
}

}  // namespace qor
