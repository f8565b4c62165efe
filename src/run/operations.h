// The operations of -m: one row per mode, in the order the help, the manual
// page and the completion list them. A row says what the mode is called,
// which options that belong to a mode it takes, what it refuses from the
// command line alone, whether it sends a program file, which command codes
// it may send to the board, when in the run it goes and the function that
// performs it. parse_mode(), the -m help, the checks of the command line and
// the run all read this table; adding a mode is a row and its function.
//
// Mode::other (any other -m text) has no row: it performs nothing.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "link/qor_serial.h"
#include "link/wire_address.h"
#include "run/options.h"
#include "sys/env.h"
#include "upload/replacing_file.h"

namespace qor {

// The options that need a mode: given with a mode whose row does not take
// them, they are a usage error (check_options()).
struct ModeOptions {
  bool verify = false;  // --verify
  bool output = false;  // -o/--output
  bool watch = false;   // --watch
};

// What an operation works on: the open link, the command line, the address
// of -a (checked), the program file's records (empty without a file) and the
// file a read is saved to (nullptr without -o).
struct OperationRun {
  QORSerial& link;
  const Options& options;
  const std::optional<WireAddress>& address;
  const Bytes& program;
  ReplacingFile* output;
  Env& env;
};

// Where in the run an operation goes: raw tokens go out before the board is
// identified, everything else after.
enum class OperationStage { before_identification, after_identification };

struct Operation {
  std::string_view name;  // the text of -m
  Mode mode;
  ModeOptions takes{};
  // The one-line error for arguments refused before any port is opened;
  // nullptr when the mode has no such check.
  std::optional<std::string> (*argument_error)(const Options&) = nullptr;
  // What the command line lacks for the mode (link/missing_arguments.h), or
  // nothing; the run says it where it meets it, --strict before any port.
  std::optional<std::string_view> (*missing)(const Options&) = nullptr;
  // The program file's records are sent: FILENAME is required (the run ends
  // when it is missing, once the board is identified) and its records are
  // checked for the memory or flash write.
  bool sends_program = false;
  // The codes (link/commands.h) the operation may send; raw sends only the
  // tokens the user gives.
  std::span<const std::string_view> commands{};
  OperationStage stage = OperationStage::after_identification;
  void (*perform)(const OperationRun&) = nullptr;
};

// Every row, in table order.
std::span<const Operation> operations();

// The row of a mode; nullptr for Mode::other.
const Operation* find_operation(Mode mode);

// Performs the mode's operation when its row goes at `stage`; nothing
// otherwise. Errors end the run (RunError) as the operation raises them.
void perform_operation(OperationStage stage, const OperationRun& run);

}  // namespace qor
