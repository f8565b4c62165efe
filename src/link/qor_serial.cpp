/*
 * Carries the bootloader protocol over a borrowed port: write_bin_command performs the preamble
 * and acknowledgement, the write methods send tokens, and the read methods collect replies by
 * silence or by length. Port errors pass first through end_run_on_port_loss, then are printed and
 * given to passed_over, which decides between throwing and going on. The count of late reply bytes
 * links one command to the next: read_reply_after sets it and the following preamble uses it up.
 */
#include "link/qor_serial.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/run_error.h"
#include "link/commands.h"
#include "link/hex.h"
#include "link/port_loss.h"

namespace qor {
namespace {

// Replies are collected in chunks: all that is waiting, or what arrives
// within the read timeout.
constexpr std::size_t REPLY_CHUNK = 64 * 1024;


}  // namespace

// Callers print their line before coming here, which is why the error is made with
// RunError::reported. When this returns, the caller must still leave or carry on by itself.
void QORSerial::passed_over(std::string text, FailureKind kind, bool transient) {
  if (ends_step(transient)) throw RunError::reported(std::move(text), kind, transient);
}

void QORSerial::write_serial(std::string_view token) {
  auto bytes = parse_hex_token(token);
  if (!bytes) {
    const std::string message = fmt::format("Error writing to serial port {}", serial_.name());
    out_.line(message);
    passed_over(fmt::format("{}: {} is not a hex token", message, token), FailureKind::usage);
    return;
  }
  // An empty token makes no port write, yet it still reaches the echo below.
  if (!bytes->empty()) {
    try {
      serial_.write(*bytes);
    } catch (const PortError& error) {
      // Must come before the report: a gone or stalled port ends the run even when strict mode is
      // off.
      end_run_on_port_loss(serial_.name(), error);
      const std::string message = fmt::format("Error writing to serial port {}", serial_.name());
      out_.line(message);
      passed_over(fmt::format("{}: {}", message, error.what()), FailureKind::port);
      return;
    }
  }
  if (verbose_ > 1) out_.item(fmt::format("{} ", token));
}

void QORSerial::write_byte(std::uint8_t byte) {
  try {
    serial_.write(std::span(&byte, 1));
  } catch (const PortError& error) {
    end_run_on_port_loss(serial_.name(), error);
    const std::string message = fmt::format("Error writing to serial port {}", serial_.name());
    out_.line(message);
    passed_over(fmt::format("{}: {}", message, error.what()), FailureKind::port);
    return;
  }
  if (verbose_ > 1) out_.item(fmt::format("{} ", hex_byte(byte)));
}

Bytes QORSerial::read_serial() {
  Bytes reply;
  try {
    if (policy_.fast) {
      read_until_gap(serial_, env_, reply_gap_for_line(policy_.gap, serial_.settings()), REPLY_CAP,
                     reply);
    } else {
      for (;;) {
        Bytes chunk = serial_.read(REPLY_CHUNK);
        if (chunk.empty()) break;
        reply.insert(reply.end(), chunk.begin(), chunk.end());
        // Tested after the chunk is added, so a reply of exactly REPLY_CAP bytes (17825792) is
        // still accepted and only a longer one stops the loop.
        if (reply.size() > REPLY_CAP) break;
      }
    }
  } catch (const PortError& error) {
    end_run_on_port_loss(serial_.name(), error);
    // When this returns, the bytes collected before the fault are kept and returned as a short
    // reply.
    report_read_error(error.what());
  }
  // Stands outside the try block so that it covers both ways of reading.
  if (reply.size() > REPLY_CAP)
    throw RunError(fmt::format("Error: the reply on serial port {} went on past {} bytes without "
                               "a pause: the board never falls silent (is a program running on "
                               "it?)",
                               serial_.name(), REPLY_CAP),
                   FailureKind::no_answer);
  return reply;
}

Bytes QORSerial::read_reply(std::size_t expected_length) {
  if (!policy_.fast) return read_serial();
  Bytes reply;
  try {
    read_fixed_length(serial_, expected_length, reply);
  } catch (const PortError& error) {
    end_run_on_port_loss(serial_.name(), error);
    report_read_error(error.what());
  }
  return reply;
}

Bytes QORSerial::read_reply_after(std::size_t expected_length, Env::Clock::duration work_time) {
  if (!policy_.fast) {
    // The full time is slept even if the board finishes early: with a work time of 2 s, a reply
    // ready after 0.5 s is still read only after 2 s.
    env_.sleep_for(work_time);
    Bytes reply = read_serial();
    note_late_reply(expected_length, reply);
    return reply;
  }
  // Fixed once, before reading: 2 s of work and a read timeout of 1 s give up 3 s from now,
  // however the bytes are spread.
  const auto deadline = env_.now() + work_time + serial_.settings().read_timeout;
  Bytes reply;
  try {
    read_fixed_length_by(serial_, env_, expected_length, deadline, reply);
  } catch (const PortError& error) {
    end_run_on_port_loss(serial_.name(), error);
    report_read_error(error.what());
  }
  note_late_reply(expected_length, reply);
  return reply;
}

void QORSerial::note_late_reply(std::size_t expected_length, const Bytes& reply) {
  // The comparison guards the unsigned subtraction. One byte expected and none received leaves 1
  // due; a reply longer than expected leaves 0.
  late_reply_due_ = reply.size() < expected_length ? expected_length - reply.size() : 0;
}

void QORSerial::discard_stray_bytes() {
  std::size_t discarded = 0;
  try {
    discarded = discard_waiting(serial_);
  } catch (const PortError&) {
    // The preamble's write meets the same fault and reports it.
  }
  // Dropped bytes count as the late reply first. The min keeps the unsigned count from wrapping: 5
  // dropped with 1 due leaves 0.
  late_reply_due_ -= std::min(discarded, late_reply_due_);
  if (discarded > 0 && verbose_ > 0)
    out_.line(fmt::format("Discarded {} stray byte{} waiting before the preamble", discarded,
                          discarded == 1 ? "" : "s"));
}

void QORSerial::report_read_error(std::string_view reason, FailureKind kind, bool transient) {
  const std::string message =
      fmt::format("Error reading from serial port {}, {}", serial_.name(), reason);
  out_.line(message);
  passed_over(message, kind, transient);
}

void QORSerial::write_bin_command(std::string_view code) {
  // Has to precede the preamble, because afterwards a waiting byte could be the acknowledgement
  // itself.
  if (policy_.fast) discard_stray_bytes();
  write_serial(QOR_PREAMBLE_1);
  write_serial(QOR_PREAMBLE_2);
  Bytes answer;
  try {
    answer = serial_.read(1);
    // A board that worked on past the time its reply was waited for sends
    // that reply late: the bytes before the acknowledgement are that reply.
    while (late_reply_due_ > 0 && !answer.empty() && answer[0] != QOR_ACKNOWLEDGE) {
      --late_reply_due_;
      if (verbose_ > 0)
        out_.line(fmt::format("Took {:#x} for the late reply to the command before", answer[0]));
      answer = serial_.read(1);
    }
  } catch (const PortError& error) {
    end_run_on_port_loss(serial_.name(), error);
    report_read_error(error.what());
    return;
  }
  // A reply still due may come after a preamble nobody answered.
  if (!answer.empty()) late_reply_due_ = 0;
  // Looks only at bytes that have already arrived; it does not wait for more.
  if (strict_ && !answer.empty() && answer[0] == QOR_ACKNOWLEDGE) {
    // Nothing is due between the acknowledgement and the code: a byte
    // there (an acknowledgement sent twice) would be read as the reply.
    std::size_t extra = 0;
    try {
      extra = serial_.in_waiting();
    } catch (const PortError& error) {
      // Any other port error leaves extra at 0, and the command goes on to send its code.
      end_run_on_port_loss(serial_.name(), error);
    }
    if (extra > 0) {
      report_read_error(fmt::format("{} byte{} more than the acknowledgement arrived", extra,
                                    extra == 1 ? "" : "s"),
                        FailureKind::no_answer, true);
      return;
    }
  }
  if (answer.empty()) {
    report_read_error("no acknowledgement byte arrived within the read timeout",
                      FailureKind::no_answer, true);
    return;
  }
  if (answer[0] != QOR_ACKNOWLEDGE) {
    // Thrown directly rather than through passed_over, so a wrong byte ends the command without
    // strict mode too, and the code is not sent.
    throw RunError(
        fmt::format("Error initializing write response. Expected 0xcc but got {:#x}", answer[0]),
        FailureKind::no_answer);
  }
  write_serial(code);
}

void QORSerial::write_bin_block(std::string_view code, std::span<const std::string> address,
                                std::span<const std::string> length,
                                std::span<const std::string> data) {
  // Returns nothing, so an unanswered preamble is not noticed here and the tokens below are still
  // written, unless strict mode or a retried step made it throw.
  write_bin_command(code);
  for (const auto& token : address) write_serial(token);
  for (const auto& token : length) write_serial(token);
  for (const auto& token : data) write_serial(token);
}

}  // namespace qor
