#include "upload/flash_upload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "base/run_error.h"
#include "link/hex.h"
#include "support/fake_env.h"
#include "support/fake_port.h"
#include "support/zbin_builder.h"

namespace qor {
namespace {

using namespace std::chrono_literals;
using testing::counting;
using testing::FakeEnv;
using testing::FakePort;
using testing::record;
using testing::stream;
using Tokens = std::vector<std::string>;

// The port and the environment log into one event list, so that a test can check the order of
// writes, flushes and sleeps against each other.
struct FlashUploadTest : ::testing::Test {
  FakePort port;
  std::ostringstream text;
  Output out{text};
  FakeEnv env;
  // Handed to the link that each upload() builds, so a change takes effect from the next call.
  ReplyPolicy policy;

  // Returns the exit status of a run. A RunError is printed and turned into its status here, so
  // that a refusal can be checked like any other output.
  int upload(const Bytes& records, bool execute, int verbose = 0) {
    port.events = &env.events;
    QORSerial link(port, verbose, out, env, policy);
    int status = 0;
    try {
      flash_upload(link, "prog.zbin", records, execute, env);
    } catch (const RunError& e) {
      print_run_error(e, out, text);
      status = e.status();
    }
    // Must come before the text is compared, and runs after a refusal as well.
    out.finish();
    return status;
  }
  // The board's side of a run: acknowledge the clear and answer it, then
  // acknowledge the write and give its verdict.
  void board(std::string_view clear_reply, std::string_view write_reply) {
    port.reply_hex("CC");
    if (!clear_reply.empty()) port.reply_hex(clear_reply);
    port.silence();
    port.reply_hex("CC");
    if (!write_reply.empty()) port.reply_hex(write_reply);
    port.silence();
  }
  // The write command's tokens after the clear command.
  Tokens written() const {
    Tokens all = port.write_tokens();
    return Tokens(all.begin() + 3, all.end());
  }
};

Tokens image_tokens(const Bytes& image) {
  Tokens t;
  for (auto b : image) t.push_back(separate_hex(Bytes{b}));
  return t;
}

// The first list is taken by value, so it can be extended and returned without changing the
// caller's.
Tokens concat(Tokens a, const Tokens& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(FlashUploadTest, ClearsThenWritesTheAssembledImage) {
  Bytes records = stream(
      {record(0x8000, counting(16, 1)), record(0x8100, {0xA1, 0xA2, 0xA3, 0xA4}), record(0, {})});
  board("00", "00");
  EXPECT_EQ(upload(records, false), 0);
  Bytes image(260, 0);
  for (std::size_t i = 0; i < 16; ++i) image[i] = static_cast<std::uint8_t>(i + 1);
  image[256] = 0xA1, image[257] = 0xA2, image[258] = 0xA3, image[259] = 0xA4;
  const Tokens all = port.write_tokens();
  EXPECT_EQ(Tokens(all.begin(), all.begin() + 3), (Tokens{"55", "AA", "09"}));
  EXPECT_EQ(written(),
            concat({"55", "AA", "07", "00", "80", "00", "04", "01", "00"}, image_tokens(image)));
  // The 2 s count from when the image has crossed the line: the port has
  // drained, and the 267 bytes after the preamble have had their time at
  // 9600 baud (278 ms).
  const auto last_write = std::find_if(env.events.rbegin(), env.events.rend(), [](auto& e) {
                            return e.starts_with("write ");
                          }).base();
  EXPECT_EQ(std::vector<std::string>(last_write, env.events.end()),
            (std::vector<std::string>{"flush", "sleep 100ms", "sleep 100ms", "sleep 78ms", "flush",
                                      "sleep 2000ms"}));
  EXPECT_EQ(text.str(),
            "Clearing flash...\n"
            "\nCleared Successfully\n"
            "Writing contents of prog.zbin to flash...\n"
            "Written Successfully\n");
}

// With --fast the verdict is taken the moment it comes after the image has
// crossed the line: the board below answers 300 ms after that.
TEST_F(FlashUploadTest, FastTakesTheVerdictWhenItComes) {
  policy.fast = true;
  port.clock = &env.time;
  // Each answer comes 1 ms after what it answers.
  const auto start = env.time;
  port.arrive(start + 1ms, "CC");
  port.arrive(start + 2ms, "00");
  port.arrive(start + 3ms, "CC");
  // 1 code, 3 address and 3 length bytes and 16 image bytes at 9600 baud
  // take 24 ms; the board then programs its flash for 300 ms.
  port.arrive(start + 3ms + 24ms + 300ms, "00");
  const Bytes records = stream({record(0x8000, counting(16, 1)), record(0, {})});
  EXPECT_EQ(upload(records, false), 0);
  const auto last_write = std::find_if(env.events.rbegin(), env.events.rend(), [](auto& e) {
                            return e.starts_with("write ");
                          }).base();
  EXPECT_EQ(std::vector<std::string>(last_write, env.events.end()),
            (std::vector<std::string>{"flush", "sleep 23ms", "flush"}));  // 23.96 ms
  EXPECT_EQ(env.time, start + 3ms + 24ms + 300ms);
  EXPECT_EQ(text.str(),
            "Clearing flash...\n"
            "\nCleared Successfully\n"
            "Writing contents of prog.zbin to flash...\n"
            "Written Successfully\n");
}

// The records before the last hold 20 bytes, yet the closing empty record at 0x8000 makes the
// length 0. The command then stops after its length bytes, with no image byte behind them.
TEST_F(FlashUploadTest, EmptyImageCarriesLengthZero) {
  board("00", "00");
  EXPECT_EQ(upload(stream({record(0x8000, counting(16)), record(0x8100, counting(4)),
                           record(0x8000, {})}),
                   false),
            0);
  EXPECT_EQ(written(), (Tokens{"55", "AA", "07", "00", "80", "00", "00", "00", "00"}));
}

TEST_F(FlashUploadTest, ExecuteStartsFromFlash) {
  board("00", "00");
  // The start command 0B needs an acknowledgement of its own, the third CC of the run.
  port.reply_hex("CC");
  EXPECT_EQ(upload(record(0x8000, {0x5A}), true), 0);
  EXPECT_EQ(written(), (Tokens{"55", "AA", "07", "00", "80", "00", "01", "00", "00", "5A",  //
                               "55", "AA", "0B"}));
  EXPECT_EQ(text.str(),
            "Clearing flash...\n\nCleared Successfully\n"
            "Writing contents of prog.zbin to flash...\n"
            "Written Successfully\n"
            "Executing program at address 0x00 in flash\n");
}

TEST_F(FlashUploadTest, RefusalsEndTheRunWithStatusOne) {
  // The last two fields are the exact text printed and the tokens sent up to the refusal. No
  // tokens means that the records were refused before the flash was cleared, so the old program is
  // still there.
  struct Case {
    const char* name;
    Bytes records;
    std::string clear_reply, write_reply;
    std::string output;
    Tokens sent;
  };
  // Takes 9 bytes in the stream, hence byte offset 9 for the record that follows it in the last
  // case. That record's address is 0x8000 + 30000 = 0xF530, one past the end of the image, and it
  // is refused although it is empty.
  const Bytes good = record(0x8000, {1, 2});
  const Case cases[] = {
      {"first record not at 0x8000",
       record(0x9000, {1}),
       "00",
       "00",
       "Error: the start address in the bin file does not match 0x8000\n",
       {}},
      {"first record below 0x8000",
       record(0x0000, {1}),
       "00",
       "00",
       "Error: the start address in the bin file does not match 0x8000\n",
       {}},
      {"clear answered FF",
       good,
       "FF",
       "00",
       "Clearing flash...\n\nClear Failed\n",
       {"55", "AA", "09"}},
      {"clear not answered",
       good,
       "",
       "00",
       "Clearing flash...\n\nClear Failed\n",
       {"55", "AA", "09"}},
      {"write answered FF",
       good,
       "00",
       "FF",
       "Clearing flash...\n\nCleared Successfully\nWriting contents of prog.zbin to flash...\n"
       "\nWrite Failed\n",
       {"55", "AA", "09", "55", "AA", "07", "00", "80", "00", "02", "00", "00", "01", "02"}},
      {"record outside the image",
       stream({good, record(0x8000 + 30000, {})}),
       "00",
       "00",
       "Error: File prog.zbin: the record at byte offset 9 (0x9), 0 bytes at address 0x00F530, "
       "reaches outside the flash image 0x8000 to 0xF52F\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A run that is refused early leaves replies unread; they must not answer the next case.
    port.reset();
    text.str("");
    board(c.clear_reply, c.write_reply);
    // Execution is requested each time, so the expected tokens also show that 0B is never sent
    // after a failure.
    EXPECT_EQ(upload(c.records, true), 1);
    EXPECT_EQ(text.str(), c.output);
    EXPECT_EQ(port.write_tokens(), c.sent);
  }
}

// A verdict that never comes is told apart from a wrong one with -v: the
// board's 2 s and the read timeout passed without an answer, with or
// without --fast. Without -v, and for a wrong verdict, "Write Failed" stands
// alone.
TEST_F(FlashUploadTest, VerdictThatNeverComesSaysHowLongItWasWaitedFor) {
  // The 2.8 s are the board's 2 s plus a read timeout of 0.8 s.
  const std::string silent =
      "\nWrite Failed\nNo answer from the board within the 2.8 s allowed after the image "
      "crossed the line\n";
  // Only the end of the output is compared, since the text before it differs with the verbosity.
  const struct {
    bool fast;
    int verbose;
    std::string write_reply;
    std::string ending;
  } cases[] = {
      {false, 1, "", silent},
      {true, 1, "", silent},
      {false, 0, "", "to flash...\n\nWrite Failed\n"},
      {false, 1, "FF", "\n\n\nWrite Failed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fast << c.verbose << c.write_reply);
    port.reset();
    text.str("");
    policy.fast = c.fast;
    if (c.fast) {
      // Each answer comes 1 ms after what it answers; the verdict never.
      port.clock = &env.time;
      port.arrive(env.time + 1ms, "CC");
      port.arrive(env.time + 2ms, "00");
      port.arrive(env.time + 3ms, "CC");
    } else {
      board("00", c.write_reply);
    }
    // One byte is enough here, as the wait for the verdict is counted from the end of the image.
    EXPECT_EQ(upload(record(0x8000, {0xAB}), false, c.verbose), 1);
    EXPECT_TRUE(text.str().ends_with(c.ending)) << text.str();
  }
}

// 17 bytes are one more than a dump line holds, so a second line starts at 8010. A full line keeps
// the space after its last byte, while the last line has none.
TEST_F(FlashUploadTest, VerboseDumpsTheImageFrom8000) {
  board("00", "00");
  EXPECT_EQ(upload(record(0x8000, counting(17)), false, 1), 0);
  EXPECT_EQ(text.str(),
            "Clearing flash...\n\nCleared Successfully\n"
            "Writing contents of prog.zbin to flash...\n"
            "Data => \n"
            "8000:\t00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n"
            "8010:\t10\n"
            "\n\n"
            "Written Successfully\n");
}

// At this level the tokens sent are shown between the messages, which fixes where line breaks
// fall. The image byte appears twice: as AB in the dump and as ab among the tokens.
TEST_F(FlashUploadTest, TokenEchoSeamsAtVerbosityTwo) {
  board("00", "00");
  port.reply_hex("CC");
  EXPECT_EQ(upload(record(0x8000, {0xAB}), true, 2), 0);
  EXPECT_EQ(text.str(),
            "Clearing flash...\n"
            "55  AA  09  \nCleared Successfully\n"
            "Writing contents of prog.zbin to flash...\n"
            "Data => \n8000:\tAB\n\n\n"
            "55  AA  07  00  80  00  01  00  00  ab  Written Successfully\n"
            "Executing program at address 0x00 in flash\n"
            "55  AA  0B \n");
}

}  // namespace
}  // namespace qor
