// The identification record, whatever the board answers to command 04.
//
// Properties: the printed lines are exactly those of an independent
// decoding of the QOR and PXN layouts (an empty reply gives the error line,
// a byte the reply is too short to hold matches nothing), no byte past the
// reply is looked at (the reply is the fuzzer's own buffer, so AddressSanitizer
// sees any over-read), and the whole exchange over a port sends exactly 55 AA
// 04 and prints the same lines.
#include <cstdint>
#include <span>
#include <sstream>
#include <string>

#include "fuzz_check.h"
#include "link/identify.h"
#include "support/fake_port.h"

namespace {

std::string expected_lines(std::span<const std::uint8_t> r) {
  if (r.empty()) return "Error: Unable to get Board Info\n";
  auto at = [&](std::size_t i) { return i < r.size() ? int{r[i]} : -1; };
  auto text = [&](std::size_t i, const char* t) {
    for (std::size_t k = 0; t[k]; ++k)
      if (at(i + k) != static_cast<unsigned char>(t[k])) return false;
    return true;
  };
  const bool qor = text(16, "QOR");
  const int cpu = at(qor ? 4 : 3);
  std::string out = qor ? "Running QOR Bootloader\n" : "Running PXN Bootloader\n";
  out += cpu == 2 ? "CPU Type: Vessa - " : cpu == 1 ? "CPU Type: Brontel - " : "Unknown CPU Type - ";
  out += ' ';
  if (qor) {
    if (text(0, "JUV")) out += std::string("Board Type: Juvrel ") + static_cast<char>(r[3]);
    else if (text(0, "KDV")) out += "Board Type: KDV";
    else out += "Unkown Board Type";
  } else {
    const int board = at(4);
    if (board == 'X') out += "Board Type: KDV";
    else if (board == 'A' || board == 'B' || board == 'C')
      out += std::string("Board Type: Juvrel ") + static_cast<char>(board);
    else out += "Unkown Board Type";
  }
  return out + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> reply(data, size);
  const std::string expected = expected_lines(reply);

  std::ostringstream printed;
  qor::Output out(printed);
  qor::print_board_info(reply, out);
  FUZZ_CHECK(printed.str() == expected);

  // The same reply through the link, cut into two chunks.
  qor::testing::FakePort port;
  port.reply({0xCC});
  // (An empty chunk would be a silence that ends the reply early.)
  if (size / 2 > 0) port.reply(qor::Bytes(reply.begin(), reply.begin() + size / 2));
  if (size > 0) port.reply(qor::Bytes(reply.begin() + size / 2, reply.end()));
  std::ostringstream linked;
  qor::Output link_out(linked);
  qor::QORSerial link(port, 0, link_out, qor::system_env());
  qor::identify_board(link);
  FUZZ_CHECK(linked.str() == expected);
  FUZZ_CHECK(port.writes == (std::vector<qor::Bytes>{{0x55}, {0xAA}, {0x04}}));
  return 0;
}
