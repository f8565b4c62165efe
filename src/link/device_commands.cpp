/*
 * Runs the short exchanges that need no program file, each through the borrowed link with its
 * messages around it. Missing or oversized arguments end the run before a byte is sent. Where a
 * command has a reply, its hex text decides the outcome, and a failed clear or check is printed
 * first and then handed to passed_over, which returns unless the link is strict, so the run
 * normally goes on.
 */
#include "link/device_commands.h"

#include <fmt/format.h>

#include <vector>

#include "base/run_error.h"
#include "link/commands.h"
#include "link/hex.h"
#include "link/length_fields.h"
#include "link/missing_arguments.h"

namespace qor {
namespace {

// Every single space separates two tokens, so "55  aa" holds an empty one.
std::vector<std::string> split_tokens(std::string_view text) {
  // The last piece is added even when empty, so "55  aa" gives "55", "" and "aa", and an empty
  // text gives one empty token.
  std::vector<std::string> tokens;
  std::size_t start = 0;
  for (;;) {
    std::size_t space = text.find(' ', start);
    if (space == std::string_view::npos) {
      tokens.emplace_back(text.substr(start));
      return tokens;
    }
    tokens.emplace_back(text.substr(start, space - start));
    start = space + 1;
  }
}

// A token that is not hex is sent as nothing: the line says the write
// failed, -v says why, and the run goes on (with --strict it ends).
void refuse_token(QORSerial& link, const std::string& token) {
  const std::string message = fmt::format("Error writing to serial port {}", link.serial().name());
  const std::string reason = fmt::format("'{}' is not a hex byte", token);
  link.out().line(message);
  if (link.verbose() > 0) link.out().line(reason);
  // Not marked transient, so a retried step does not end here; only strict mode does that.
  link.passed_over(fmt::format("{}: {}", message, reason), FailureKind::usage);
}

}  // namespace

void sync_device(QORSerial& link, long seconds, Env& env) {
  Output& out = link.out();
  out.line("Press the RESET Button");
  if (seconds > 0) env.sleep_for(std::chrono::seconds(seconds));
  out.line("Syncing...");
  link.write_bin_command(QOR_SYNC_COMMAND);
  if (hex_text(link.read_reply(1)) == "00") out.line("Synced Successfully");
}

void send_raw(QORSerial& link, const std::optional<std::string>& hex_string) {
  if (!hex_string) end_run(fmt::format("Error: {}", NO_HEX_STRING), FailureKind::other);
  for (const auto& token : split_tokens(*hex_string)) {
    // Checked before write_serial so that the refusal can name the token. An empty token parses to
    // no bytes: nothing is written for it, but a reply is still collected.
    if (parse_hex_token(token))
      link.write_serial(token);
    else
      refuse_token(link, token);
    // Read after each token, refused ones included, so every token prints one line, which is empty
    // when nothing came.
    link.out().line(separate_hex(link.read_serial()));
  }
}

void clear_flash(QORSerial& link) {
  Output& out = link.out();
  out.line("Clearing flash...");
  link.write_bin_command(QOR_CLEAR_FLASH_COMMAND);
  Bytes reply = link.read_reply(1);
  const std::string answer = hex_text(reply);
  // The whole reply is compared, not its first byte. Outside the fast mode read_reply returns all
  // that came, so 00 41 becomes "0041" and lands in the last branch.
  if (answer == "00") {
    out.line("Cleared Successfully");
  } else if (answer == "ff") {
    out.line("Clear Failed");
    link.passed_over("Clear Failed", FailureKind::board_failed);
  } else {
    out.line(separate_hex(reply));
    if (reply.empty())
      link.passed_over("no answer to the clear command", FailureKind::no_answer);
    else
      link.passed_over(fmt::format("the clear command was answered {}", separate_hex(reply)),
                       FailureKind::board_failed);
  }
}

void check_flash(QORSerial& link, const std::optional<WireAddress>& address, long length) {
  Output& out = link.out();
  if (!address || length < 1)
    end_run(fmt::format("Error: {}", NO_READ_ADDRESS_OR_LENGTH), FailureKind::other);
  // Runs after the check for lengths below 1, which length_field_error leaves to its callers.
  if (auto error = length_field_error(LengthField::flash_check, length))
    end_run(*error, FailureKind::other);
  out.line("Checking flash...");
  link.write_bin_block(QOR_CHECK_FLASH_COMMAND, *address,
                       length_tokens(LengthField::flash_check, length));
  const Bytes reply = link.read_reply(1);
  // Passes only on a reply of exactly one 00 byte; an empty reply gives "" and fails.
  const bool passed = hex_text(reply) == "00";
  out.line(passed ? "OK" : "Failed");
  if (!passed)
    link.passed_over(reply.empty() ? "no answer to the check command" : "Failed",
                     reply.empty() ? FailureKind::no_answer : FailureKind::board_failed);
}

void execute_code(QORSerial& link, bool flash, const std::optional<std::string>& address_text,
                  const std::optional<WireAddress>& address) {
  Output& out = link.out();
  if (flash) {
    out.line("Executing program at address 0x00 in flash");
    link.write_bin_command(QOR_EXECUTE_FLASH_COMMAND);
  } else if (address && address_text) {
    // The typed text serves the message only; the parsed address is what goes on the wire.
    out.line(fmt::format("Executing program at address {} in memory", *address_text));
    link.write_bin_block(QOR_EXECUTE_MEM_COMMAND, *address);
  } else {
    end_run(fmt::format("Error: {}", NO_EXECUTE_ADDRESS), FailureKind::other);
  }
}

}  // namespace qor
