// A board as the in-process tests of the identification and of whole runs
// script it: its QOR board record, and a fake port that answers as the
// board does.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "support/fake_port.h"

namespace qor::testing {

// A record in the QOR layout: board code, variant, CPU, eleven filler bytes
// (zeros), "QOR".
inline Bytes qor_record(std::string_view board, char variant, std::uint8_t cpu) {
  Bytes record(board.begin(), board.end());
  record.push_back(static_cast<std::uint8_t>(variant));
  record.push_back(cpu);
  record.insert(record.end(), 11, 0x00);
  for (char c : std::string_view("QOR")) record.push_back(static_cast<std::uint8_t>(c));
  return record;
}

// Scripts `port` as a board that acknowledges every preamble (0xCC) and
// answers the identification with `record`, then each command after it with
// its reply in turn (an empty one: no reply); each answer ends in silence.
inline void answer_as_board(FakePort& port, const Bytes& record,
                            const std::vector<Bytes>& replies = {}) {
  port.reply({0xCC});
  port.reply(record);
  port.silence();
  for (const Bytes& reply : replies) {
    port.reply({0xCC});
    if (!reply.empty()) port.reply(reply);
    port.silence();
  }
}

}  // namespace qor::testing
