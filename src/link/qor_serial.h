// QORSerial: the program's side of the QOR bootloader protocol (the frame is
// described in link/commands.h).
//
// It borrows an open port and never opens or closes one. Every byte it sends
// is handed to it as a hex token or a single byte, and every token is one
// port write. Link
// failures (a bad token, a failed write or read, a preamble nobody answers)
// are printed and the caller goes on with its next step; a wrong
// acknowledgement byte, a device that went away and a line that stopped
// taking data (link/port_loss.h) end the run (RunError with status 1).
//
// Failures the link and the steps above it print and go on from pass
// through passed_over(): under --strict (set_strict) it ends the run there
// with the failure's kind; inside a step that is retried (link/retry.h) a
// transient failure ends the step, so that it can be tried again.
//
// Threads: one QORSerial belongs to one thread for its whole life: the one
// running that board's steps (the main thread for one board; with several,
// each board's own thread, rack/rack_run.h), or the terminal's "loan" thread
// for a --watch re-upload, which gets the port while the terminal's reader
// is paused (cli/reupload.h, terminal/port_loan.h). Two objects on one port never run at
// once; the object keeps no state shared with any other.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/failure_kind.h"
#include "base/output.h"
#include "link/reply_ending.h"
#include "port/reset_sequence.h"
#include "port/serial_port.h"
#include "sys/env.h"

namespace qor {

// The largest reply a command can ask for is 16 MiB - 1 bytes (a read's
// length field has three bytes); 1 MiB more leaves room for a board that
// adds text of its own. A reply past this is a board that never falls silent
// (a program left running with -r, streaming output).
inline constexpr std::size_t REPLY_CAP = (std::size_t{1} << 24) + (std::size_t{1} << 20);

class QORSerial {
 public:
  // Replies end as `policy` says (link/reply_ending.h; by default when the
  // line falls silent); waits use `env`'s clock (system_env() for the real
  // one), which must outlive the object.
  QORSerial(SerialPort& serial, int verbose, Output& out, Env& env, ReplyPolicy policy = {})
      : serial_(serial), verbose_(verbose), out_(out), env_(env), policy_(policy) {}

  // Writes the token's bytes in one port write. At verbosity 2 and above a
  // successful write echoes the token and a space as a continued item.
  void write_serial(std::string_view token);
  // The byte in one port write, echoed at verbosity 2 and above as its
  // lower-case token, as write_serial(hex_byte(byte)) would.
  void write_byte(std::uint8_t byte);

  // Collects a reply of no fixed length: every byte until a read waits the
  // whole read timeout and returns nothing; in the fast mode, until the line
  // has been silent for the reply gap, raised to the shortest the line
  // allows (reply_gap_for_line). A port error is printed and ends the
  // reply early. A reply that grows past REPLY_CAP ends the run.
  Bytes read_serial();

  // Collects a reply whose length the command fixes (the bytes of a memory
  // or flash read, the one byte of sync, clear or check). In the fast mode it
  // ends as soon as `expected_length` bytes have come; otherwise it is
  // read_serial(), and a board that sends more is heard in full.
  Bytes read_reply(std::size_t expected_length);

  // A fixed-length reply that the board sends only after up to `work_time`
  // of work, counted from now (the flash write's verdict, once the image has
  // crossed the line). Waits `work_time`, then read_serial(); in the fast
  // mode it goes on as soon as the reply is complete, and gives up
  // `work_time` plus the read timeout from now. A reply that is not complete
  // by then is still due: the next preamble takes the bytes that come before
  // its acknowledgement for that reply (told with -v), never for the
  // acknowledgement.
  Bytes read_reply_after(std::size_t expected_length, Env::Clock::duration work_time);

  // 55, AA, waits for the acknowledgement, then the code. No answer: the
  // reading error is printed and the code is not sent. A wrong answer ends
  // the run. In the fast mode, bytes already waiting before the preamble
  // (the tail of a reply longer than asked) are dropped first, so that none
  // is taken for the acknowledgement; -v says how many.
  void write_bin_command(std::string_view code);

  // write_bin_command(code), then the address, length and data tokens in
  // that order, whether or not the preamble was answered.
  void write_bin_block(std::string_view code, std::span<const std::string> address,
                       std::span<const std::string> length = {},
                       std::span<const std::string> data = {});

  // A failure just printed (`text`) that the run would go on from: ends the
  // step (RunError::reported) under --strict, or when it is transient and
  // a retried step is under way; returns otherwise.
  void passed_over(std::string text, FailureKind kind, bool transient = false);
  void set_strict(bool strict) { strict_ = strict; }
  bool strict() const { return strict_; }
  // Whether a failure of this kind ends the step rather than pass.
  bool ends_step(bool transient) const { return strict_ || (transient && retrying_ > 0); }
  // While a retried step runs (link/retry.h).
  bool retrying() const { return retrying_ > 0; }
  void begin_retried_step() { ++retrying_; }
  void end_retried_step() { --retrying_; }
  // --retries: how many more tries a step that failed transiently gets, and
  // whether the reset pulse may be sent before the later ones (not with -r).
  void set_retries(int retries, bool may_reset) {
    retries_ = retries;
    may_reset_ = may_reset;
  }
  int retries() const { return retries_; }
  bool may_reset() const { return may_reset_; }
  // The sequence that resets the board (--reset), and whether -v tells
  // its steps.
  void set_reset(ResetSequence sequence, bool tell_steps) {
    reset_ = std::move(sequence);
    tell_reset_steps_ = tell_steps;
  }
  const ResetSequence& reset_sequence() const { return reset_; }
  bool tells_reset_steps() const { return tell_reset_steps_; }

  SerialPort& serial() { return serial_; }
  Env& env() { return env_; }
  ReplyPolicy policy() const { return policy_; }
  Output& out() { return out_; }
  int verbose() const { return verbose_; }

 private:
  void report_read_error(std::string_view reason, FailureKind kind = FailureKind::port,
                         bool transient = false);
  void discard_stray_bytes();
  void note_late_reply(std::size_t expected_length, const Bytes& reply);

  SerialPort& serial_;
  int verbose_;
  Output& out_;
  Env& env_;
  ReplyPolicy policy_;
  bool strict_ = false;
  // Bytes of a reply that did not come in the time it was waited for.
  std::size_t late_reply_due_ = 0;
  int retrying_ = 0;
  int retries_ = 0;
  bool may_reset_ = true;
  ResetSequence reset_ = default_reset_sequence();
  bool tell_reset_steps_ = false;
};

}  // namespace qor
