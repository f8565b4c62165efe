// What kind of failure ended a run. Every error that ends a run carries one;
// with --strict each kind has its own exit status, and --json names it in the
// run's result. The names and statuses are part of the interface (the manual
// page, EXIT STATUS, lists them): a kind is added at the end, never
// renumbered, and gets its row in FAILURE_KINDS.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace qor {

enum class FailureKind {
  other,         // anything else (a file that cannot be written, ...)
  usage,         // the command line
  port,          // the port is not found, cannot be opened, is gone or stalled
  no_answer,     // no acknowledgement, identification or verdict in time
  board_failed,  // the board answered that a clear, check or flash write failed
  verify,        // the read-back found differences
  program_file,  // the program file is invalid
  interrupted,   // Ctrl+C
  fail_pattern,  // the terminal saw a --fail pattern
  timed_out,     // the terminal's --timeout passed with an --expect waiting
};

struct FailureKindRow {
  FailureKind kind;
  int strict_status;      // the exit status under --strict
  std::string_view name;  // in --json's result
};

// One row per kind, in the enum's order.
inline constexpr std::array FAILURE_KINDS{
    FailureKindRow{FailureKind::other, 1, "other"},
    FailureKindRow{FailureKind::usage, 2, "usage"},
    FailureKindRow{FailureKind::port, 3, "port"},
    FailureKindRow{FailureKind::no_answer, 4, "no_answer"},
    FailureKindRow{FailureKind::board_failed, 5, "board_failed"},
    FailureKindRow{FailureKind::verify, 6, "verify"},
    FailureKindRow{FailureKind::program_file, 7, "program_file"},
    FailureKindRow{FailureKind::interrupted, 130, "interrupted"},
    FailureKindRow{FailureKind::fail_pattern, 8, "fail_pattern"},
    FailureKindRow{FailureKind::timed_out, 9, "timeout"},
};

constexpr const FailureKindRow& failure_kind_row(FailureKind kind) {
  return FAILURE_KINDS[static_cast<std::size_t>(kind)];
}

constexpr bool rows_follow_the_enum() {
  for (std::size_t i = 0; i < FAILURE_KINDS.size(); ++i)
    if (static_cast<std::size_t>(FAILURE_KINDS[i].kind) != i) return false;
  return true;
}
static_assert(rows_follow_the_enum(), "FAILURE_KINDS has one row per kind, in the enum's order");
static_assert(FAILURE_KINDS.back().kind == FailureKind::timed_out,
              "a new kind needs its row in FAILURE_KINDS");

// The exit status of a kind under --strict.
constexpr int strict_status(FailureKind kind) { return failure_kind_row(kind).strict_status; }

// The kind's name in --json output.
constexpr std::string_view failure_kind_name(FailureKind kind) {
  return failure_kind_row(kind).name;
}

}  // namespace qor
