/*
 * Asks the board for its identification record, decodes it and prints the result. The text "QOR"
 * at offset 16 selects the QOR layout, and every other non-empty reply is decoded as PXN; strict
 * mode first demands a whole record. The event and the printed lines go out before a failure
 * reaches passed_over, so they appear even when that call ends the step.
 */
#include "link/identify.h"

#include <fmt/format.h>

#include <optional>
#include <string>

#include "link/commands.h"
#include "link/hex.h"
#include "link/retry.h"

namespace qor {
namespace {

constexpr std::uint8_t CPU_VESSA = 0x02;
constexpr std::uint8_t CPU_BRONTEL = 0x01;

// A byte the reply is too short to hold matches nothing.
std::optional<std::uint8_t> byte_at(std::span<const std::uint8_t> reply, std::size_t at) {
  if (at < reply.size()) return reply[at];
  return std::nullopt;
}

// The size check comes first so that the loop stays inside the reply: "QOR" at 16 needs at least
// 19 bytes.
bool text_at(std::span<const std::uint8_t> reply, std::size_t at, std::string_view text) {
  if (reply.size() < at + text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (reply[at + i] != static_cast<std::uint8_t>(text[i])) return false;
  return true;
}

// An empty optional equals neither constant, so a missing byte gives the same empty name as an
// unknown one, and print shows both as unknown.
std::string_view cpu_name(std::optional<std::uint8_t> cpu) {
  if (cpu == CPU_VESSA) return "Vessa";
  if (cpu == CPU_BRONTEL) return "Brontel";
  return "";
}

// QOR layout: board code at 0..2, variant at 3, CPU type at 4, "QOR" at 16.
// PXN layout: CPU type at 3, board letter at 4.
BoardInfo decode(std::span<const std::uint8_t> reply) {
  BoardInfo info;
  // Tested before anything else because the two layouts keep the CPU type at different offsets, 4
  // here and 3 in PXN.
  if (text_at(reply, 16, "QOR")) {
    info.bootloader = "QOR";
    info.cpu = cpu_name(byte_at(reply, 4));
    // The variant byte is present: the record is long enough to hold "QOR".
    if (text_at(reply, 0, "JUV")) {
      info.board = "Juvrel";
      info.variant = static_cast<char>(reply[3]);
    } else if (text_at(reply, 0, "KDV")) {
      info.board = "KDV";
    }
    return info;
  }
  info.bootloader = "PXN";
  info.cpu = cpu_name(byte_at(reply, 3));
  const auto board = byte_at(reply, 4);
  // The reply 00 00 00 02 41 reaches this point as PXN with CPU "Vessa"; 0x41 is 'A', so it
  // becomes a Juvrel with variant A. Another letter, or a reply under five bytes, leaves the board
  // empty.
  if (board == 'X') {
    info.board = "KDV";
  } else if (board == 'A' || board == 'B' || board == 'C') {
    info.board = "Juvrel";
    info.variant = static_cast<char>(*board);
  }
  return info;
}

void print(const BoardInfo& info, Output& out) {
  out.line(fmt::format("Running {} Bootloader", info.bootloader));
  // Written as an item so that the board type continues the same line: "CPU Type: Vessa - Board
  // Type: Juvrel A".
  out.item(info.cpu.empty() ? std::string("Unknown CPU Type - ")
                            : fmt::format("CPU Type: {} - ", info.cpu));
  if (info.board.empty())
    out.line("Unkown Board Type");
  else
    out.line(fmt::format("Board Type: {}", info.board_text()));
}

// {"event":"identify","bootloader":"QOR","cpu":"Vessa","board_type":"Juvrel A",
//  "variant":"A","raw":"4a5556..."}; nothing known is null.
void emit(const std::optional<BoardInfo>& info, std::span<const std::uint8_t> reply,
          Output& out) {
  // Leaves early so that no event is built when nobody wants one.
  if (!out.wants_events()) return;
  out.event(
      RunEvent{events::identify::name}
          .add(events::identify::bootloader,
               info ? text_or_null(std::string(info->bootloader)) : nullptr)
          .add(events::identify::cpu, info ? text_or_null(std::string(info->cpu)) : nullptr)
          .add(events::identify::board_type, info ? text_or_null(info->board_text()) : nullptr)
          .add(events::identify::variant, info && info->variant
                                              ? EventValue(std::string(1, *info->variant))
                                              : EventValue(nullptr))
          .add(events::identify::raw, hex_text(reply)));
}

}  // namespace

std::string BoardInfo::board_text() const {
  if (variant && board == "Juvrel") return fmt::format("Juvrel {}", *variant);
  return std::string(board);
}

// An empty reply has to be caught here, since decode would call it PXN.
std::optional<BoardInfo> decode_board_info(std::span<const std::uint8_t> reply) {
  if (reply.empty()) return std::nullopt;
  return decode(reply);
}

bool whole_board_record(std::span<const std::uint8_t> reply) {
  if (text_at(reply, 16, "QOR")) return true;
  // A QOR record's board code with no "QOR" after it is a QOR record cut
  // short, not a PXN one.
  if (reply.size() < 19 && (text_at(reply, 0, "JUV") || text_at(reply, 0, "KDV"))) return false;
  return reply.size() >= PXN_RECORD_SIZE;
}

void print_board_info(std::span<const std::uint8_t> reply, Output& out) {
  print_board_info(reply, out, decode_board_info(reply));
}

void print_board_info(std::span<const std::uint8_t> reply, Output& out,
                      const std::optional<BoardInfo>& info) {
  // Emitted before the check for a missing decoding, so a failed identification also yields an
  // event, with nulls and the raw bytes.
  emit(info, reply, out);
  if (!info) {
    out.line("Error: Unable to get Board Info");
    return;
  }
  print(*info, out);
}

std::optional<BoardInfo> identify_board(QORSerial& link) {
  std::optional<BoardInfo> info;
  // The result lives outside the step, so each run of the step overwrites what the one before it
  // left.
  retried(link, "the identification", [&] {
    link.write_bin_command(QOR_GET_INFO_COMMAND);
    Bytes reply = link.read_serial();
    // Under --strict only a whole record of one of the layouts identifies
    // the board.
    const bool refused = link.strict() && !reply.empty() && !whole_board_record(reply);
    info = refused ? std::nullopt : decode_board_info(reply);
    print_board_info(reply, link.out(), info);
    // A refused reply is never empty, so at most one of the two reports applies. Both are
    // transient, which lets a retried step end here and be tried again.
    if (reply.empty())
      link.passed_over("Error: Unable to get Board Info", FailureKind::no_answer, true);
    if (refused)
      link.passed_over(fmt::format("Error: Unable to get Board Info: a reply of {} byte{} is no "
                                   "whole identification record",
                                   reply.size(), reply.size() == 1 ? "" : "s"),
                       FailureKind::no_answer, true);
  });
  return info;
}

}  // namespace qor
