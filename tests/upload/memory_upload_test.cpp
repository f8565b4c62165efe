#include "upload/memory_upload.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/run_error.h"
#include "support/fake_env.h"
#include "support/fake_port.h"
#include "support/zbin_builder.h"

namespace qor {
namespace {

using testing::counting;
using testing::FakeEnv;
using testing::FakePort;
using testing::record;
using testing::stream;
using Tokens = std::vector<std::string>;

struct MemoryUploadTest : ::testing::Test {
  FakePort port;
  std::ostringstream text;
  Output out{text};

  // Runs the upload; returns the exit status it ended with (0: it returned).
  FakeEnv env;

  int upload(const Bytes& records, bool execute, int verbose = 0) {
    port.events = &env.events;
    QORSerial link(port, verbose, out, system_env());
    int status = 0;
    try {
      memory_upload(link, "prog.zbin", records, execute, env);
    } catch (const RunError& e) {
      print_run_error(e, out, text);
      status = e.status();
    }
    out.finish();
    return status;
  }
  void acknowledge(int times) {
    for (int i = 0; i < times; ++i) port.reply_hex("CC");
  }
};

const Bytes ONE_RECORD = stream({record(0x001000, {1, 2, 3}), record(0, {})});

TEST_F(MemoryUploadTest, EachRecordGoesWithItsOwnWriteCommand) {
  acknowledge(1);
  EXPECT_EQ(upload(ONE_RECORD, false), 0);
  // After the preamble come code 02, the address low byte first (0x001000 as 00 10 00), the length
  // low byte first (03 00) and the data.
  EXPECT_EQ(port.write_tokens(),
            (Tokens{"55", "AA", "02", "00", "10", "00", "03", "00", "01", "02", "03"}));
  EXPECT_EQ(text.str(),
            "Writing contents of prog.zbin to memory...\n"
            "Writing 0x0003 (3) bytes to address 0x001000\n");
}

TEST_F(MemoryUploadTest, ExecuteStartsAtTheFirstRecordsAddress) {
  // The last record is empty and ends the walk although its address is not 0. The three
  // acknowledgements serve two records and the execute command.
  Bytes records =
      stream({record(0x02ABCD, {0xEE}), record(0x031000, {0xFF}), record(0x040000, {})});
  acknowledge(3);
  EXPECT_EQ(upload(records, true), 0);
  EXPECT_EQ(port.write_tokens(), (Tokens{"55", "AA", "02", "CD", "AB", "02", "01", "00", "EE",  //
                                         "55", "AA", "02", "00", "10", "03", "01", "00", "FF",  //
                                         "55", "AA", "06", "CD", "AB", "02"}));
  EXPECT_EQ(text.str(),
            "Writing contents of prog.zbin to memory...\n"
            "Writing 0x0001 (1) bytes to address 0x02ABCD\n"
            "Writing 0x0001 (1) bytes to address 0x031000\n"
            "\nExecuting program at address 0x02abcd in memory\n");
}

TEST_F(MemoryUploadTest, VerboseDumpsEachRecordLabelledWithoutBank) {
  acknowledge(1);
  // The label keeps the low 16 bits of the address, so 0x011000 shows as 1000. The 20 bytes fill
  // one row of 16 and one of 4, and the stream may end without an empty record.
  EXPECT_EQ(upload(stream({record(0x011000, counting(20))}), false, 1), 0);
  EXPECT_EQ(text.str(),
            "Writing contents of prog.zbin to memory...\n"
            "Writing 0x0014 (20) bytes to address 0x011000\n"
            "Data => \n"
            "1000:\t00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n"
            "1010:\t10 11 12 13\n"
            "\n\n");
}

TEST_F(MemoryUploadTest, TokenEchoSeamsAtVerbosityTwo) {
  Bytes records = stream({record(0x001000, {0xAB}), record(0x001001, {0x0C}), record(0, {})});
  acknowledge(3);
  EXPECT_EQ(upload(records, true, 2), 0);
  // File bytes echo in lower case; each echo leaves a space pending, so the
  // next line follows after two spaces, and "\nExecuting" ends the echo's
  // line without an empty one.
  EXPECT_EQ(text.str(),
            "Writing contents of prog.zbin to memory...\n"
            "Writing 0x0001 (1) bytes to address 0x001000\n"
            "Data => \n1000:\tAB\n\n\n"
            "55  AA  02  00  10  00  01  00  ab  Writing 0x0001 (1) bytes to address 0x001001\n"
            "Data => \n1001:\t0C\n\n\n"
            "55  AA  02  01  10  00  01  00  0c  \n"
            "Executing program at address 0x001000 in memory\n"
            "55  AA  06  00  10  00 \n");
}

// An empty record ends the walk even in first place, so the one at 0x2000 is not sent, yet its
// address 0x001234 is still where execution starts.
TEST_F(MemoryUploadTest, FirstRecordEmptySendsNothingButStillStarts) {
  acknowledge(1);
  EXPECT_EQ(upload(stream({record(0x001234, {}), record(0x2000, {1})}), true), 0);
  EXPECT_EQ(port.write_tokens(), (Tokens{"55", "AA", "06", "34", "12", "00"}));
}

TEST_F(MemoryUploadTest, UnansweredPreambleStillSendsTheRecord) {
  EXPECT_EQ(upload(ONE_RECORD, false), 0);
  // With no reply queued, the code byte 02 is absent after 55 AA while address, length and data
  // still go out; the error is printed and the status stays 0.
  EXPECT_EQ(port.write_tokens(),
            (Tokens{"55", "AA", "00", "10", "00", "03", "00", "01", "02", "03"}));
  EXPECT_EQ(text.str(),
            "Writing contents of prog.zbin to memory...\n"
            "Writing 0x0003 (3) bytes to address 0x001000\n"
            "Error reading from serial port /dev/fake0, no acknowledgement byte arrived within the "
            "read timeout\n");
}

TEST_F(MemoryUploadTest, WrongAcknowledgementEndsTheUpload) {
  // Any reply other than a missing one is judged: 00 instead of CC stops the run after the first
  // preamble.
  port.reply_hex("00");
  EXPECT_EQ(upload(stream({record(0x1000, {1}), record(0x2000, {2})}), true), 1);
  EXPECT_EQ(port.write_tokens(), (Tokens{"55", "AA"}));
}

TEST_F(MemoryUploadTest, BrokenStreamIsRefusedBeforeAnythingIsSent) {
  // Replies are at hand, so the empty write list comes from the check of the stream and not from a
  // silent port.
  acknowledge(2);
  EXPECT_EQ(upload(stream({record(0x1000, {1}), record(0x2000, {2}, 3)}), false), 1);
  EXPECT_TRUE(port.writes.empty());
  // Offset 8 counts from the start of the file: 1 signature byte, then 3 address, 3 length and 1
  // data byte of the first record.
  EXPECT_EQ(text.str(),
            "Error: File prog.zbin ends inside the record at byte offset 8 (0x8): it announces 3 "
            "data bytes, the file holds 1\n");
}

TEST_F(MemoryUploadTest, EachRecordCrossesTheLineBeforeTheNextPreamble) {
  // After each block the port drains and the bytes that followed the
  // preamble (code, address, length, data) get their line time at 9600 baud:
  // 9 bytes 9.4 ms, 46 bytes 47.9 ms, 4 bytes 4.2 ms.
  acknowledge(3);
  EXPECT_EQ(upload(stream({record(0x1000, counting(3)), record(0x2000, counting(40))}), true), 0);
  std::vector<std::string> steps;  // runs of writes counted
  for (const std::string& event : env.events) {
    if (event.starts_with("write ") && !steps.empty() && steps.back().starts_with("writes "))
      steps.back() = "writes " + std::to_string(std::stoi(steps.back().substr(7)) + 1);
    else
      steps.push_back(event.starts_with("write ") ? "writes 1" : event);
  }
  // After the wait the port is asked once more: a port on another machine
  // may have gone while its far side drained.
  EXPECT_EQ(steps, (std::vector<std::string>{"writes 11", "flush", "sleep 9ms", "flush",
                                             "writes 48", "flush", "sleep 47ms", "flush",
                                             "writes 6", "flush", "sleep 4ms", "flush"}));
}

TEST_F(MemoryUploadTest, ProgressLineIsErasedAtTheEnd) {
  env.terminals[static_cast<int>(StdStream::error)] = true;
  env.step_per_now = std::chrono::milliseconds(150);
  acknowledge(1);
  EXPECT_EQ(upload(stream({record(0x1000, counting(8))}), false), 0);
  const std::string shown = env.error.str();
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.find("/8 bytes"), std::string::npos) << shown;
  // Whatever was drawn is wiped: the output ends with blanks between carriage returns.
  auto last = shown.rfind('\r', shown.size() - 2);
  // The search for the previous carriage return starts before the final character, so this slice
  // is what lies between the last two.
  EXPECT_EQ(shown.substr(last + 1, shown.size() - last - 2).find_first_not_of(' '),
            std::string::npos)
      << shown;
  EXPECT_EQ(text.str(),
            "Writing contents of prog.zbin to memory...\n"
            "Writing 0x0008 (8) bytes to address 0x001000\n");
}

}  // namespace
}  // namespace qor
