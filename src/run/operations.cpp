/*
 * Holds the table of operations and the functions its rows point to. find_operation() picks the
 * row by mode, and perform_operation() runs it only when the row's stage is the one asked for, so
 * a caller can ask at both stages and the operation goes once. The functions that perform a mode
 * turn the OperationRun into a call on the link or upload code, while those that look for missing
 * or refused arguments read the options alone and send nothing.
 */
#include "run/operations.h"

#include <fmt/format.h>

#include "base/run_error.h"
#include "link/commands.h"
#include "link/device_commands.h"
#include "link/length_fields.h"
#include "link/missing_arguments.h"
#include "link/reads.h"
#include "upload/flash_upload.h"
#include "upload/memory_upload.h"
#include "upload/saved_read.h"

namespace qor {
namespace {

// A read dumps memory (-a, -l) or, with -k, flash from offset 0; with -o
// the bytes are saved instead.
std::optional<std::string> read_arguments(const Options& options) {
  // Each command has its own length field, so the limit for -l changes with -k.
  return length_field_error(options.flash ? LengthField::flash_read : LengthField::memory_read,
                            options.length);
}

void read(const OperationRun& run) {
  const Options& options = run.options;
  // A file in run.output chooses saving over a dump; within either, -k chooses flash, where
  // run.address plays no part.
  if (run.output) {
    if (options.flash)
      save_flash_read(run.link, options.length, *run.output);
    else
      save_memory_read(run.link, run.address, options.length, *run.output);
  } else if (options.flash) {
    read_flash(run.link, options.length);
  } else {
    read_memory(run.link, run.address, options.length);
  }
}

// A write sends the file's records into memory, or with -k clears the flash
// and writes one image; --verify reads it back, -x starts it.
void write(const OperationRun& run) {
  const Options& options = run.options;
  const ReadBack read_back = options.verify ? ReadBack::verify : ReadBack::none;
  if (options.flash)
    flash_upload(run.link, *options.filename, run.program, options.execute, run.env, read_back);
  else
    memory_upload(run.link, *options.filename, run.program, options.execute, run.env, read_back);
}

void clear(const OperationRun& run) { clear_flash(run.link); }

// A length of 0 counts as not given. Flash needs the length alone; memory needs the address as
// well, and one message covers either being absent.
std::optional<std::string_view> read_missing(const Options& options) {
  if (options.flash) {
    if (options.length < 1) return NO_READ_LENGTH;
  } else if (!options.address || options.length < 1) {
    return NO_READ_ADDRESS_OR_LENGTH;
  }
  return std::nullopt;
}

std::optional<std::string_view> write_missing(const Options& options) {
  if (!options.filename) return NO_PROGRAM_FILE;
  return std::nullopt;
}

// Unlike a read, a check needs both the address and the length whether or not -k is given.
std::optional<std::string_view> check_missing(const Options& options) {
  if (!options.address || options.length < 1) return NO_READ_ADDRESS_OR_LENGTH;
  return std::nullopt;
}

// With -k the address may be left out; from memory it is required.
std::optional<std::string_view> execute_missing(const Options& options) {
  if (!options.flash && !options.address) return NO_EXECUTE_ADDRESS;
  return std::nullopt;
}

std::optional<std::string_view> raw_missing(const Options& options) {
  if (!options.hex_string) return NO_HEX_STRING;
  return std::nullopt;
}

std::optional<std::string> check_arguments(const Options& options) {
  return length_field_error(LengthField::flash_check, options.length);
}

void check(const OperationRun& run) { check_flash(run.link, run.address, run.options.length); }

void execute(const OperationRun& run) {
  execute_code(run.link, run.options.flash, run.options.address, run.address);
}

void raw(const OperationRun& run) { send_raw(run.link, run.options.hex_string); }

// The rows hold spans over these arrays, not copies, so the arrays must live as long as the table.
constexpr std::string_view READ_COMMANDS[] = {QOR_READ_MEM_COMMAND, QOR_READ_FLASH_COMMAND};
// One list covers both targets, whatever the options: the memory and flash commands, with the two
// reads there for --verify.
constexpr std::string_view WRITE_COMMANDS[] = {
    QOR_WRITE_MEM_COMMAND,   QOR_EXECUTE_MEM_COMMAND, QOR_READ_MEM_COMMAND,
    QOR_CLEAR_FLASH_COMMAND, QOR_WRITE_FLASH_COMMAND, QOR_EXECUTE_FLASH_COMMAND,
    QOR_READ_FLASH_COMMAND,
};
constexpr std::string_view CLEAR_COMMANDS[] = {QOR_CLEAR_FLASH_COMMAND};
constexpr std::string_view CHECK_COMMANDS[] = {QOR_CHECK_FLASH_COMMAND};
constexpr std::string_view EXECUTE_COMMANDS[] = {QOR_EXECUTE_MEM_COMMAND,
                                                 QOR_EXECUTE_FLASH_COMMAND};

// Designated initializers must follow the member order of Operation. A member left out keeps its
// default: clear has nullptr for both checks, so callers test those pointers before calling them.
constexpr Operation OPERATIONS[] = {
    {.name = "read",
     .mode = Mode::read,
     .takes = {.output = true},
     .argument_error = read_arguments,
     .missing = read_missing,
     .commands = READ_COMMANDS,
     .perform = read},
    {.name = "write",
     .mode = Mode::write,
     .takes = {.verify = true, .watch = true},
     .missing = write_missing,
     .sends_program = true,
     .commands = WRITE_COMMANDS,
     .perform = write},
    {.name = "clear", .mode = Mode::clear, .commands = CLEAR_COMMANDS, .perform = clear},
    {.name = "check",
     .mode = Mode::check,
     .argument_error = check_arguments,
     .missing = check_missing,
     .commands = CHECK_COMMANDS,
     .perform = check},
    {.name = "execute",
     .mode = Mode::execute,
     .missing = execute_missing,
     .commands = EXECUTE_COMMANDS,
     .perform = execute},
    {.name = "raw",
     .mode = Mode::raw,
     .missing = raw_missing,
     .stage = OperationStage::before_identification,
     .perform = raw},
};

}  // namespace

std::span<const Operation> operations() { return OPERATIONS; }

// The pointer leads into the static table and stays valid for the whole run.
const Operation* find_operation(Mode mode) {
  for (const Operation& operation : OPERATIONS)
    if (operation.mode == mode) return &operation;
  return nullptr;
}

void perform_operation(OperationStage stage, const OperationRun& run) {
  const Operation* operation = find_operation(run.options.mode);
  if (!operation || operation->stage != stage) return;
  // Tested after the stage, so a missing file is reported only when the write is due, and before
  // perform, because write() dereferences the file name.
  if (operation->sends_program && !run.options.filename)
    end_run(fmt::format("Error: {}", NO_PROGRAM_FILE), FailureKind::other);
  operation->perform(run);
}

}  // namespace qor
