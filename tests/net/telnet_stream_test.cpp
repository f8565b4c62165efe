/*
 * Checks both directions of the Telnet byte stream: TelnetReader splits received bytes into data
 * and commands, and the telnet_ functions build what is sent. The reader must give the same result
 * wherever a read ends, so streams are fed to it through read_in_pieces at several sizes. The last
 * test joins the two sides by reading back what was written.
 */
#include "net/telnet_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/spaced_hex.h"

namespace qor {
namespace {

using qor::testing::hex;

using Kind = TelnetCommand::Kind;

struct Read {
  Bytes data;
  std::vector<TelnetCommand> commands;
};

// The stream read in pieces of `piece` bytes (0: at once).
Read read_in_pieces(const Bytes& stream, std::size_t piece) {
  // One reader serves all the pieces, because it has to remember an unfinished sequence between
  // calls. Data and commands are appended to the same result; a fresh reader per piece would lose
  // a split FF FF.
  TelnetReader reader;
  Read result;
  // One more than the stream's size puts everything in a single read and keeps the loop's step
  // above zero.
  if (piece == 0) piece = stream.size() + 1;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    const std::size_t n = std::min(piece, stream.size() - at);
    reader.read(std::span(stream).subspan(at, n), result.data, result.commands);
  }
  return result;
}

struct StreamCase {
  const char* name;
  const char* stream;
  const char* data;
  std::vector<TelnetCommand> commands;
};

TEST(TelnetReader, SeparatesDataFromCommandsHoweverTheReadsAreCut) {
  // In the last case FF 41 ends the subnegotiation and is itself dropped, so only 46 is data. An
  // F0 command with no subnegotiation open is dropped too.
  const StreamCase cases[] = {
      {"plain data", "01 02 03", "01 02 03", {}},
      {"escaped 0xFF", "41 FF FF 42", "41 FF 42", {}},
      {"negotiations between data", "41 FF FB 00 42 FF FD 03 FF FC 05 FF FE 2C 43", "41 42 43",
       {{Kind::will, 0, {}}, {Kind::do_, 3, {}}, {Kind::wont, 5, {}}, {Kind::dont, 44, {}}}},
      {"a subnegotiation with an escaped 0xFF", "FF FA 2C 65 00 FF FF 10 FF F0 44", "44",
       {{Kind::subnegotiation, 44, hex("65 00 FF 10")}}},
      {"other commands are dropped", "FF F1 41 FF F9 42 FF F0", "41 42", {}},
      {"a subnegotiation broken off by a negotiation",
       "FF FA 2C 01 02 FF FB 00 45", "45", {{Kind::will, 0, {}}}},
      {"a subnegotiation broken off by an escape is dropped, the rest is data",
       "FF FA 2C 01 FF 41 46", "46", {}},
  };
  for (const StreamCase& c : cases) {
    const Bytes stream = hex(c.stream);
    // Pieces of one byte cut inside every multi-byte sequence; 0 gives the uncut stream to compare
    // with.
    for (std::size_t piece : {0u, 1u, 2u, 3u}) {
      const Read read = read_in_pieces(stream, piece);
      EXPECT_EQ(read.data, hex(c.data)) << c.name << ", pieces of " << piece;
      EXPECT_EQ(read.commands, c.commands) << c.name << ", pieces of " << piece;
    }
  }
}

TEST(TelnetReader, AnEndlessSubnegotiationKeepsOnlyItsFirstBytes) {
  Bytes stream = hex("FF FA 2C");
  stream.insert(stream.end(), 100000, 0x55);
  stream.insert(stream.end(), {0xFF, 0xF0, 0x41});
  // Bytes past the bound are discarded, yet the closing FF F0 must still be seen, or the 41 after
  // it would be lost as payload.
  const Read read = read_in_pieces(stream, 4096);
  ASSERT_EQ(read.commands.size(), 1u);
  EXPECT_EQ(read.commands[0].payload.size(), TelnetReader::MAX_SUBNEGOTIATION);
  EXPECT_TRUE(read.commands[0].truncated);
  EXPECT_EQ(read.data, hex("41"));

  // Escaped 0xFF inside it are kept within the bound too.
  Bytes escaped = hex("FF FA 2C");
  for (int i = 0; i < 50000; ++i) escaped.insert(escaped.end(), {0xFF, 0xFF});
  escaped.insert(escaped.end(), {0xFF, 0xF0, 0x42});
  // Escapes start at offset 3, so the cut at 4095 falls between two pairs and the one at 8190
  // inside a pair.
  const Read read_escaped = read_in_pieces(escaped, 4095);
  ASSERT_EQ(read_escaped.commands.size(), 1u);
  EXPECT_EQ(read_escaped.commands[0].payload,
            Bytes(TelnetReader::MAX_SUBNEGOTIATION, 0xFF));
  EXPECT_TRUE(read_escaped.commands[0].truncated);
  EXPECT_EQ(read_escaped.data, hex("42"));
}

TEST(TelnetWriter, DoublesEvery0xFFInDataAndSubnegotiations) {
  EXPECT_EQ(telnet_data(hex("FF 00 FF FF")), hex("FF FF 00 FF FF FF FF"));
  EXPECT_EQ(telnet_option(telnet::WILL, telnet::COM_PORT_OPTION), hex("FF FB 2C"));
  // The payload's two FF become four, while the closing FF F0 stays single so that it still reads
  // as the end.
  EXPECT_EQ(telnet_subnegotiation(telnet::COM_PORT_OPTION, hex("01 00 00 FF FF")),
            hex("FF FA 2C 01 00 00 FF FF FF FF FF F0"));

  // What is written reads back as it was.
  const Bytes data = hex("00 FF 7F FF FF 80");
  EXPECT_EQ(read_in_pieces(telnet_data(data), 1).data, data);
}

}  // namespace
}  // namespace qor
