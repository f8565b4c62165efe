#include "upload/flash_upload.h"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <string>

#include "base/run_error.h"
#include "link/commands.h"
#include "link/hex.h"
#include "link/hex_dump.h"
#include "link/retry.h"
#include "program/flash_image.h"
#include "program/zbin.h"
#include "upload/line_drain.h"
#include "upload/send_block.h"

namespace qor {
namespace {

using namespace std::chrono_literals;

// The board needs up to this long to program the flash before it answers.
constexpr auto FLASH_WRITE_WAIT = 2000ms;
// How much longer a verdict that is late is waited for before a retry.
constexpr auto LATE_VERDICT_WAIT = 2000ms;
constexpr std::array<std::uint8_t, 3> FLASH_WIRE_ADDRESS{0x00, 0x80, 0x00};

}  // namespace

void flash_upload(QORSerial& link, const std::string& filename, const Bytes& records, bool execute,
                  Env& env, ReadBack read_back) {
  Output& out = link.out();
  const ZbinWalk walk = flash_records(records);
  if (walk.error) end_run(zbin_error_message(filename, *walk.error), FailureKind::program_file);
  // Only the low and high address bytes are tested; the bank may be anything.
  if (records.size() < 2 || records[0] != 0x00 || records[1] != 0x80)
    end_run("Error: the start address in the bin file does not match 0x8000",
            FailureKind::program_file);

  const Bytes image = assemble_flash_image(walk.records);
  // The clear and the write are one step: a write tried again needs the
  // flash cleared again.
  retried(link, "the flash write", [&] {
    out.line("Clearing flash...");
    link.write_bin_command(QOR_CLEAR_FLASH_COMMAND);
    if (const Bytes cleared = link.read_reply(1); hex_text(cleared) != "00") {
      // No answer may be a board that missed the command; an answer other
      // than 00 is the board's own verdict.
      if (cleared.empty())
        throw RunError("\nClear Failed", FailureKind::no_answer).with_transient();
      end_run("\nClear Failed", FailureKind::board_failed);
    }
    out.line("\nCleared Successfully");

    out.line(fmt::format("Writing contents of {} to flash...", filename));
    if (link.verbose() > 0) print_data_dump(out, image, FLASH_BASE);
    const std::uint32_t length = static_cast<std::uint32_t>(image.size());
    const std::array<std::uint8_t, 3> length_bytes{static_cast<std::uint8_t>(length),
                                                   static_cast<std::uint8_t>(length >> 8),
                                                   static_cast<std::uint8_t>(length >> 16)};
    {
      InterruptNotice interrupt(UPLOAD_INTERRUPTED);
      ProgressDisplay display = progress_display(env, link.verbose());
      display.interrupt = &interrupt;
      display.events = &out;
      Progress progress(display, env, image.size(), line_bytes_per_second(link.serial()));
      send_block(link, QOR_WRITE_FLASH_COMMAND, FLASH_WIRE_ADDRESS, length_bytes, image, progress,
                 env);
    }

    // The image has crossed the line: the board is programming the flash.
    const auto read_timeout = link.serial().settings().read_timeout;
    Bytes verdict = link.read_reply_after(1, FLASH_WRITE_WAIT);
    std::chrono::duration<double> allowed = FLASH_WRITE_WAIT + read_timeout;
    // A board slower than the time allowed answers late. When the write
    // would be tried again, its verdict is waited for a while longer, so
    // that it is not met by the retry and a written image counts.
    if (verdict.empty() && link.retrying() && link.retries() > 0) {
      verdict = link.read_reply_after(1, LATE_VERDICT_WAIT);
      allowed += LATE_VERDICT_WAIT + read_timeout;
      if (!verdict.empty()) out.line("The board's verdict on the flash write came late");
    }
    if (hex_text(verdict) != "00") {
      std::string message = "\nWrite Failed";
      // A board that never answers is told apart from one that answers no.
      if (verdict.empty() && link.verbose() > 0) {
        message += fmt::format(
            "\nNo answer from the board within the {:g} s allowed after the image crossed the line",
            allowed.count());
      }
      if (verdict.empty()) throw RunError(message, FailureKind::no_answer).with_transient();
      end_run(message, FailureKind::board_failed);
    }
    out.line("Written Successfully");
  });

  if (read_back == ReadBack::verify) verify_flash(link, image);

  if (execute) {
    out.line("Executing program at address 0x00 in flash");
    link.write_bin_command(QOR_EXECUTE_FLASH_COMMAND);
  }
}

}  // namespace qor
