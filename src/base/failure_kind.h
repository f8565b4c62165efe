// What kind of failure ended a run. Every error that ends a run carries one;
// with --strict each kind has its own exit status, and --json names it in the
// run's result. The names and statuses are part of the interface (the manual
// page lists them): a kind is added at the end, never renumbered.
#pragma once

#include <string_view>

namespace qor {

enum class FailureKind {
  other,         // 1: anything else (a file that cannot be written, ...)
  usage,         // 2: the command line
  port,          // 3: the port is not found, cannot be opened, is gone or stalled
  no_answer,     // 4: no acknowledgement, identification or verdict in time
  board_failed,  // 5: the board answered that a clear, check or flash write failed
  verify,        // 6: the read-back found differences
  program_file,  // 7: the program file is invalid
  interrupted,   // 130: Ctrl+C
  fail_pattern,  // 8: the terminal saw a --fail pattern
  timed_out,     // 9: the terminal's --timeout passed with an --expect waiting
};

// The exit status of a kind under --strict.
constexpr int strict_status(FailureKind kind) {
  switch (kind) {
    case FailureKind::other: return 1;
    case FailureKind::usage: return 2;
    case FailureKind::port: return 3;
    case FailureKind::no_answer: return 4;
    case FailureKind::board_failed: return 5;
    case FailureKind::verify: return 6;
    case FailureKind::program_file: return 7;
    case FailureKind::interrupted: return 130;
    case FailureKind::fail_pattern: return 8;
    case FailureKind::timed_out: return 9;
  }
  return 1;
}

// The kind's name in --json output.
constexpr std::string_view failure_kind_name(FailureKind kind) {
  switch (kind) {
    case FailureKind::other: return "other";
    case FailureKind::usage: return "usage";
    case FailureKind::port: return "port";
    case FailureKind::no_answer: return "no_answer";
    case FailureKind::board_failed: return "board_failed";
    case FailureKind::verify: return "verify";
    case FailureKind::program_file: return "program_file";
    case FailureKind::interrupted: return "interrupted";
    case FailureKind::fail_pattern: return "fail_pattern";
    case FailureKind::timed_out: return "timeout";
  }
  return "other";
}

}  // namespace qor
