// The command line of qor-board-sim: one option table drives the parsing and
// the help text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "sim/board.h"
#include "sim/reset_circuit.h"

namespace qor::sim {

inline constexpr long DEFAULT_BAUD = 115200;

struct SimOptions {
  std::optional<std::string> link;  // symlink kept to the port while running
  std::optional<std::string> log;   // file that receives the command log
  long baud = DEFAULT_BAUD;
  bool pace = false;
  std::optional<std::uint64_t> hangup_after_bytes;
  std::optional<std::uint64_t> stall_after_bytes;  // then the port is read no more
  bool stream = false;                             // talk without end while the port is open
  BoardConfig board;
  std::optional<std::string> line_bridge;  // socket of the test bridge for the lines
  std::optional<ResetWire> reset_line;     // the port's opens and closes no longer reset
  bool reset_edge = false;                 // reset on the edge into the reset level only
  bool help = false;
  bool version = false;
};

// A command line the simulator cannot run with; the text says why.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name. Throws UsageError.
SimOptions parse_sim_options(std::span<const std::string> args);

// The text of --help.
std::string sim_help();

}  // namespace qor::sim
