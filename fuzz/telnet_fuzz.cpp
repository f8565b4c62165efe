// What a port on another machine may send: any bytes, read in pieces of any
// size, through the Telnet reader and the client's option negotiation.
//
// The first input byte is the size of the pieces (0: all at once); the rest
// is the stream. Properties:
//   - the data and the commands do not depend on where the reads are cut;
//   - no subnegotiation keeps more than the reader's bound;
//   - the data, written again as Telnet data, reads back unchanged and
//     without a command;
//   - every answer to a negotiation is one IAC, a verb, the option;
//   - a subnegotiation read as a COM-PORT-OPTION reply is shown without a
//     fault, and modem lines come only from a NOTIFY-MODEMSTATE of one byte.
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "net/com_port_option.h"
#include "net/telnet_options.h"
#include "net/telnet_stream.h"

namespace {

struct Read {
  qor::Bytes data;
  std::vector<qor::TelnetCommand> commands;
};

Read read(std::span<const std::uint8_t> stream, std::size_t piece) {
  qor::TelnetReader reader;
  Read result;
  if (piece == 0) piece = stream.size() + 1;
  for (std::size_t at = 0; at < stream.size(); at += piece)
    reader.read(stream.subspan(at, std::min(piece, stream.size() - at)), result.data,
                result.commands);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> stream(data + 1, size - 1);
  const Read whole = read(stream, 0);
  const Read pieces = read(stream, data[0]);
  FUZZ_CHECK(pieces.data == whole.data);
  FUZZ_CHECK(pieces.commands == whole.commands);
  FUZZ_CHECK(whole.data.size() <= stream.size());

  qor::TelnetOptions options;
  options.opening();
  for (const qor::TelnetCommand& command : whole.commands) {
    FUZZ_CHECK(command.payload.size() <= qor::TelnetReader::MAX_SUBNEGOTIATION);
    if (command.kind == qor::TelnetCommand::Kind::subnegotiation) {
      for (const qor::ComPortRequest& request : qor::line_requests({})) {
        if (const auto value = qor::reply_value(request, command.payload))
          FUZZ_CHECK(!qor::describe_value(request, *value).empty());
      }
      if (qor::modem_state(command.payload)) FUZZ_CHECK(command.payload.size() == 2);
    }
    const qor::Bytes answer = options.answer(command);
    if (answer.empty()) continue;
    FUZZ_CHECK(answer.size() == 3 && answer[0] == qor::telnet::IAC);
    FUZZ_CHECK(answer[1] >= qor::telnet::WILL && answer[1] <= qor::telnet::DONT);
    FUZZ_CHECK(answer[2] == command.option);
  }

  const Read again = read(qor::telnet_data(whole.data), 1);
  FUZZ_CHECK(again.data == whole.data);
  FUZZ_CHECK(again.commands.empty());
  return 0;
}
