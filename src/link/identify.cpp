#include "link/identify.h"

#include <fmt/format.h>

#include <optional>
#include <string>

#include "link/commands.h"

namespace qor {
namespace {

constexpr std::uint8_t CPU_VESSA = 0x02;
constexpr std::uint8_t CPU_BRONTEL = 0x01;

// A byte the reply is too short to hold matches nothing.
std::optional<std::uint8_t> byte_at(std::span<const std::uint8_t> reply, std::size_t at) {
  if (at < reply.size()) return reply[at];
  return std::nullopt;
}

bool text_at(std::span<const std::uint8_t> reply, std::size_t at, std::string_view text) {
  if (reply.size() < at + text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (reply[at + i] != static_cast<std::uint8_t>(text[i])) return false;
  return true;
}

std::string_view cpu_text(std::optional<std::uint8_t> cpu) {
  if (cpu == CPU_VESSA) return "CPU Type: Vessa - ";
  if (cpu == CPU_BRONTEL) return "CPU Type: Brontel - ";
  return "Unknown CPU Type - ";
}

std::string juvrel(std::uint8_t variant) {
  return fmt::format("Board Type: Juvrel {}", static_cast<char>(variant));
}

// QOR layout: board code at 0..2, variant at 3, CPU type at 4, "QOR" at 16.
void print_qor_record(std::span<const std::uint8_t> reply, Output& out) {
  out.line("Running QOR Bootloader");
  out.item(cpu_text(byte_at(reply, 4)));
  if (text_at(reply, 0, "JUV")) {
    // The variant byte is present: the record is long enough to hold "QOR".
    out.line(juvrel(reply[3]));
  } else if (text_at(reply, 0, "KDV")) {
    out.line("Board Type: KDV");
  } else {
    out.line("Unkown Board Type");
  }
}

// PXN layout: CPU type at 3, board letter at 4.
void print_pxn_record(std::span<const std::uint8_t> reply, Output& out) {
  out.line("Running PXN Bootloader");
  out.item(cpu_text(byte_at(reply, 3)));
  auto board = byte_at(reply, 4);
  if (board == 'X') {
    out.line("Board Type: KDV");
  } else if (board == 'A' || board == 'B' || board == 'C') {
    out.line(juvrel(*board));
  } else {
    out.line("Unkown Board Type");
  }
}

}  // namespace

void print_board_info(std::span<const std::uint8_t> reply, Output& out) {
  if (reply.empty()) {
    out.line("Error: Unable to get Board Info");
    return;
  }
  if (text_at(reply, 16, "QOR"))
    print_qor_record(reply, out);
  else
    print_pxn_record(reply, out);
}

void identify_board(QORSerial& link) {
  link.write_bin_command(QOR_GET_INFO_COMMAND);
  Bytes reply = link.read_serial();
  print_board_info(reply, link.out());
}

}  // namespace qor
