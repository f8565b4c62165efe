#include "sim/board.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "link/hex.h"
#include "sim/board_identity.h"
#include "support/spaced_hex.h"

namespace qor::sim {
namespace {

using qor::testing::hex;

using ::testing::ElementsAre;

std::string spaced(const Bytes& bytes) { return separate_hex(bytes); }

// Sends the preamble, then the rest, and returns all the board sent.
std::string frame(Board& board, const std::string& after_preamble) {
  return spaced(board.receive(hex("55 AA " + after_preamble)));
}

// The identity is set before the change runs, so a case can still replace it, even with an empty
// one. The parameter is a plain function pointer, so the lambdas passed here cannot capture
// anything.
BoardConfig config_with(void (*change)(BoardConfig&)) {
  BoardConfig config;
  config.identity = hex("4B4456");
  change(config);
  return config;
}

TEST(BoardTest, AnswersEachCommandAfterTheAcknowledgement) {
  struct Case {
    std::string frame;
    std::string answer;
  };
  // Addresses, offsets and most lengths come low byte first: FF7F00 is 0x7FFF. Only the length of
  // 0A is ordered middle, low, high, so 800100 there means 0x008001, one more than the flash
  // holds, while 020000 after 08 means 2.
  const std::vector<Case> cases = {
      {"00", "CC 00"},                       // sync
      {"04", "CC 4B 44 56"},                 // info
      {"09", "CC 00"},                       // clear
      {"0A 000000 800000", "CC 00"},         // check: the whole 0x8000-byte flash
      {"0A 000000 800100", "CC FF"},         // length 0x008001, middle byte first
      {"0A FF7F00 000100", "CC 00"},         // offset 0x7FFF, length 1: the last byte
      {"0A 008000 000100", "CC FF"},         // offset 0x8000 lies past the end
      {"03 341201 0400", "CC 00 00 00 00"},  // unwritten memory
      {"08 000000 020000", "CC FF FF"},      // erased flash
      {"01", "CC"},                          // a code the board does not know
      {"02 001000 0000", "CC"},              // a write of nothing
  };
  // A new board for each case keeps a write or a clear from changing what a later case reads.
  for (const auto& c : cases) {
    Board board(config_with([](BoardConfig&) {}));
    EXPECT_EQ(frame(board, c.frame), c.answer) << c.frame;
    EXPECT_EQ(board.mode(), Board::Mode::bootloader) << c.frame;
  }
}

TEST(BoardTest, MemoryKeepsWhatWasWrittenAcrossBanks) {
  Board board(config_with([](BoardConfig&) {}));
  EXPECT_EQ(frame(board, "02 341201 0300 0A0B0C"), "CC");
  // The read starts at 0x1233, one byte before the write, and takes five bytes, so the zeros at
  // both ends show that the write touched nothing beside its three bytes.
  EXPECT_EQ(frame(board, "03 331201 0500"), "CC 00 0A 0B 0C 00");
  EXPECT_EQ(frame(board, "03 341200 0100"), "CC 00");  // bank 0 is another place
  EXPECT_THAT(board.take_log(),
              ElementsAre("02 341201 0300 0A0B0C", "03 331201 0500", "03 341200 0100"));
}

// Writes name an address from 0x8000 up, while reads name an offset into the flash. Address 0x8010
// is therefore offset 0x10, and the read of three bytes from 0x0F shows 44 between two erased
// bytes.
TEST(BoardTest, FlashWriteLandsAtOffsetZeroForAddress8000) {
  Board board(config_with([](BoardConfig&) {}));
  EXPECT_EQ(frame(board, "07 008000 030000 112233"), "CC 00");
  EXPECT_EQ(frame(board, "08 000000 040000"), "CC 11 22 33 FF");
  EXPECT_EQ(frame(board, "07 108000 010000 44"), "CC 00");
  EXPECT_EQ(frame(board, "08 0F0000 030000"), "CC FF 44 FF");
  // Clearing erases it all again.
  EXPECT_EQ(frame(board, "09"), "CC 00");
  EXPECT_EQ(frame(board, "08 000000 020000"), "CC FF FF");
}

TEST(BoardTest, FlashWriteOutsideTheFlashFailsAndStoresNothing) {
  // A flash of four bytes makes the limits easy to reach: five bytes at 0x8000 are refused whole,
  // without storing the four that would fit, and exactly four are accepted.
  Board board(config_with([](BoardConfig& c) { c.flash_size = 4; }));
  EXPECT_EQ(frame(board, "07 FF7F00 020000 1122"), "CC FF");        // below 0x8000
  EXPECT_EQ(frame(board, "07 008000 050000 1122334455"), "CC FF");  // longer than the flash
  EXPECT_EQ(frame(board, "08 000000 040000"), "CC FF FF FF FF");
  EXPECT_EQ(frame(board, "07 008000 040000 11223344"), "CC 00");
  EXPECT_EQ(frame(board, "08 000000 040000"), "CC 11 22 33 44");
}

TEST(BoardTest, ExecuteStartsTheGreetingProgramWhichEchoes) {
  for (std::string command : {"06 001000", "0B"}) {
    Board board(config_with([](BoardConfig&) {}));
    Bytes answer = board.receive(hex("55AA" + command));
    // The first byte is the acknowledgement, so the greeting is compared from the second one on.
    EXPECT_EQ(std::string(answer.begin() + 1, answer.end()), GREETING);
    EXPECT_EQ(board.mode(), Board::Mode::program);
    // The preamble is just text to the program.
    EXPECT_EQ(spaced(board.receive(hex("41 55 AA 04"))), "41 55 AA 04");
    EXPECT_THAT(board.take_log(), ElementsAre(command, "byte 41", "byte 55", "byte AA", "byte 04"));
    // Without start_in_program a reset leads back to the bootloader, so the next frame is parsed
    // again instead of echoed.
    board.reset();
    EXPECT_EQ(frame(board, "00"), "CC 00");
  }
}

TEST(BoardTest, BytesOutsideAFrameAreIgnoredAndLogged) {
  Board board(config_with([](BoardConfig&) {}));
  // A 55 counts as a preamble only if AA follows. In 55 55 AA the first 55 is logged as a stray
  // byte and the second still opens the frame, so a repeated 55 must not make the board miss it.
  EXPECT_EQ(spaced(board.receive(hex("41 55 41 55 55 AA 00"))), "CC 00");
  EXPECT_THAT(board.take_log(), ElementsAre("byte 41", "byte 55", "byte 41", "byte 55", "00"));
}

TEST(BoardTest, ResetDropsAnUnfinishedFrameAndNotesIt) {
  Board board(config_with([](BoardConfig&) {}));
  // The header announces four data bytes but only two follow. CC comes all the same, since the
  // acknowledgement does not wait for the command to be complete.
  EXPECT_EQ(frame(board, "02 001000 0400 0102"), "CC");
  board.reset();
  EXPECT_EQ(frame(board, "00"), "CC 00");  // the rest of the data is not waited for
  EXPECT_THAT(board.take_log(), ElementsAre("# incomplete 02 0010000400 0102", "00"));
  // Address 0x1000 still reads as zeros: the two bytes that arrived before the reset were not
  // stored.
  EXPECT_EQ(frame(board, "03 001000 0200"), "CC 00 00");
}

TEST(BoardTest, ResetOnPreambleBringsTheProgramBackToTheBootloader) {
  Board board(config_with([](BoardConfig& c) { c.reset_on_preamble = true; }));
  board.receive(hex("55 AA 0B"));
  // A 55 is held back until the next byte shows it is no preamble.
  EXPECT_EQ(spaced(board.receive(hex("55"))), "");
  EXPECT_EQ(spaced(board.receive(hex("41"))), "55 41");
  // The first 55 turns out to be text and is echoed, while the second is held back in its turn and
  // forms the preamble with AA, which is answered by CC.
  EXPECT_EQ(spaced(board.receive(hex("55 55 AA"))), "55 CC");
  EXPECT_EQ(board.mode(), Board::Mode::bootloader);
  // The preamble has already been taken and acknowledged, so the bare command 04 is enough and its
  // answer carries no second CC.
  EXPECT_EQ(spaced(board.receive(hex("04"))), "4B 44 56");
}

// --run-program: the board's program runs from the start and after a reset;
// only 55 AA, with reset_on_preamble, leads to the bootloader.
TEST(BoardTest, StartInProgramEchoesAndResetsToItsProgram) {
  Board board(config_with([](BoardConfig& c) {
    c.start_in_program = true;
    c.reset_on_preamble = true;
  }));
  EXPECT_EQ(board.mode(), Board::Mode::program);
  EXPECT_EQ(spaced(board.receive(hex("41 42"))), "41 42");  // no greeting, an echo
  EXPECT_EQ(spaced(board.receive(hex("55 AA"))), "CC");
  EXPECT_EQ(board.mode(), Board::Mode::bootloader);
  // The board is in the bootloader after 55 AA, so this 00 is the sync command and its answer, not
  // an echo.
  EXPECT_EQ(spaced(board.receive(hex("00"))), "00");
  board.reset();
  EXPECT_EQ(board.mode(), Board::Mode::program);
  EXPECT_EQ(spaced(board.receive(hex("43"))), "43");
}

TEST(BoardTest, FaultsChangeOnlyWhatTheyName) {
  struct Case {
    void (*change)(BoardConfig&);
    std::string frame;
    std::string answer;
  };
  // Each fault replaces one part of the answer and leaves the rest: an empty ack still lets 04
  // send the identity, and sync_silent still sends CC. read_extra adds to the requested length, so
  // one byte asked for with 3 extra gives four.
  const std::vector<Case> cases = {
      {[](BoardConfig& c) { c.ack = {0x00}; }, "00", "00 00"},
      {[](BoardConfig& c) { c.ack = {}; }, "04", "4B 44 56"},
      {[](BoardConfig& c) { c.silent = true; }, "04", ""},
      {[](BoardConfig& c) { c.silent = true; }, "0B 41", ""},
      {[](BoardConfig& c) { c.sync_silent = true; }, "00", "CC"},
      {[](BoardConfig& c) {
         c.clear_reply = {0x00, 0x00};
       },
       "09", "CC 00 00"},
      {[](BoardConfig& c) { c.clear_reply = {}; }, "09", "CC"},
      {[](BoardConfig& c) { c.check_fail = true; }, "0A 000000 000100", "CC FF"},
      {[](BoardConfig& c) { c.write_flash_reply = {0xFF}; }, "07 008000 010000 11", "CC FF"},
      {[](BoardConfig& c) { c.read_extra = 3; }, "03 000000 0100", "CC 00 00 00 00"},
      {[](BoardConfig& c) { c.read_extra = 2; }, "08 000000 010000", "CC FF FF FF"},
      {[](BoardConfig& c) { c.identity = {}; }, "04", "CC"},
  };
  for (const auto& c : cases) {
    Board board(config_with(c.change));
    EXPECT_EQ(frame(board, c.frame), c.answer) << c.frame;
  }
}

TEST(BoardTest, StorageFaultsAnswerAsUsualButStoreWrongly) {
  struct Case {
    void (*change)(BoardConfig&);
    std::string write;
    std::string answer;
    std::string read;
    std::string stored;
  };
  const std::vector<Case> cases = {
      {[](BoardConfig& c) { c.drop_memory_writes = true; }, "02 001000 0300 010203", "CC",
       "03 001000 0300", "CC 00 00 00"},
      {[](BoardConfig& c) { c.drop_memory_writes = true; }, "07 008000 010000 11", "CC 00",
       "08 000000 010000", "CC 11"},  // the flash is not memory
      {[](BoardConfig& c) { c.corrupt_flash = {1}; }, "07 008000 030000 112233", "CC 00",
       "08 000000 040000", "CC 11 DD 33 FF"},
      // Offset 3 lies outside this image: an erased byte stays erased.
      {[](BoardConfig& c) {
         c.corrupt_flash = {0, 3};
       },
       "07 008000 030000 112233", "CC 00", "08 000000 040000", "CC EE 22 33 FF"},
      {[](BoardConfig& c) { c.corrupt_flash = {0x11}; }, "07 108000 020000 A55A", "CC 00",
       "08 100000 020000", "CC A5 A5"},
      {[](BoardConfig& c) { c.corrupt_flash = {0x7FFF}; }, "07 FFFF00 010000 12", "CC 00",
       "08 FF7F00 010000", "CC ED"},  // the last byte of the flash
      {[](BoardConfig& c) {
         c.corrupt_flash = {0};
         c.write_flash_reply = {0xFF};
       },
       "07 008000 010000 11", "CC FF", "08 000000 010000", "CC FF"},  // nothing stored
  };
  for (const auto& c : cases) {
    Board board(config_with(c.change));
    EXPECT_EQ(frame(board, c.write), c.answer) << c.write;
    EXPECT_EQ(frame(board, c.read), c.stored) << c.write;
  }
}

TEST(BoardTest, FlashWriteTimeKeepsTheBoardBusyAfterAnImageThatFits) {
  using std::chrono::milliseconds;
  struct Case {
    void (*change)(BoardConfig&);
    std::string frame;
    std::string answer;
    milliseconds busy;
  };
  // Only a flash image that fits costs time, whether its reply reports success or failure. An
  // image at 0x7FFF is refused before any writing, and memory writes and clears leave the time at
  // zero.
  const std::vector<Case> cases = {
      {[](BoardConfig&) {}, "07 008000 010000 11", "CC 00", milliseconds(0)},
      {[](BoardConfig& c) { c.flash_write_time = milliseconds(300); }, "07 008000 010000 11",
       "CC 00", milliseconds(300)},
      {[](BoardConfig& c) {
         c.flash_write_time = milliseconds(300);
         c.write_flash_reply = {0xFF};
       },
       "07 008000 010000 11", "CC FF", milliseconds(300)},  // a write that failed took its time
      {[](BoardConfig& c) { c.flash_write_time = milliseconds(300); }, "07 FF7F00 010000 11",
       "CC FF", milliseconds(0)},  // refused at once: it does not fit
      {[](BoardConfig& c) { c.flash_write_time = milliseconds(300); }, "02 001000 0100 11", "CC",
       milliseconds(0)},
      {[](BoardConfig& c) { c.flash_write_time = milliseconds(300); }, "09", "CC 00",
       milliseconds(0)},
  };
  for (const auto& c : cases) {
    Board board(config_with(c.change));
    EXPECT_EQ(frame(board, c.frame), c.answer) << c.frame;
    EXPECT_EQ(board.take_busy_time(), c.busy) << c.frame;
    EXPECT_EQ(board.take_busy_time(), milliseconds(0)) << c.frame;  // handed over once
  }
}

TEST(BoardTest, BusyTimeComesWithTheImagesLastByte) {
  Board board(config_with([](BoardConfig& c) { c.flash_write_time = std::chrono::seconds(1); }));
  // Two data bytes are announced and one is sent, so the write has not begun and no busy time may
  // be reported yet. The byte 22 completes the image and brings both the reply and the full
  // second.
  EXPECT_EQ(spaced(board.receive(hex("55 AA 07 008000 020000 11"))), "CC");
  EXPECT_EQ(board.take_busy_time(), std::chrono::milliseconds(0));
  EXPECT_EQ(spaced(board.receive(hex("22"))), "00");
  EXPECT_EQ(board.take_busy_time(), std::chrono::seconds(1));
  board.receive(hex("55 AA 07 008000 010000 33"));
  board.reset();  // a reset ends the write: nothing left to wait for
  EXPECT_EQ(board.take_busy_time(), std::chrono::milliseconds(0));
}

// Each counted fault hits only its own kind of event, those it names, and
// counts on across resets. The log of each step shows where it hit.
TEST(BoardTest, CountedFaultsHitTheEventsTheyName) {
  struct Step {
    std::string frame;
    std::string answer;
    std::vector<std::string> log;
  };
  struct Case {
    void (*change)(BoardConfig&);
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      // The 2nd and 3rd preambles are missed, the bytes after them are no frame.
      {[](BoardConfig& c) {
         c.drop_ack = {2, 2};
       },
       {{"00", "CC 00", {"00"}},
        {"04 55 AA 00", "", {"# dropped ack", "byte 04", "# dropped ack", "byte 00"}},
        {"04", "CC 4B 44 56", {"04"}}}},
      // Memory and flash reads share the count; other commands do not count.
      {[](BoardConfig& c) {
         c.cut_read = {2, 2};
       },
       {{"03 000000 0400", "CC 00 00 00 00", {"03 000000 0400"}},
        {"04", "CC 4B 44 56", {"04"}},
        {"08 000000 040000", "CC FF FF", {"08 000000 040000", "# cut reply"}},
        {"03 000000 0400", "CC 00 00", {"03 000000 0400", "# cut reply"}},
        {"08 000000 040000", "CC FF FF FF FF", {"08 000000 040000"}}}},
      {[](BoardConfig& c) {
         c.miss_info = {2, 1};
       },
       {{"04", "CC 4B 44 56", {"04"}},
        {"00", "CC 00", {"00"}},
        {"04", "CC", {"04", "# missed info"}},
        {"04", "CC 4B 44 56", {"04"}}}},
      // A write that does not fit is refused as usual and does not count.
      {[](BoardConfig& c) {
         c.miss_verdict = {2, 1};
       },
       {{"07 008000 010000 11", "CC 00", {"07 008000 010000 11"}},
        {"07 FF7F00 010000 11", "CC FF", {"07 FF7F00 010000 11"}},
        {"07 008000 010000 22", "CC", {"07 008000 010000 22", "# missed verdict"}},
        {"07 008000 010000 33", "CC 00", {"07 008000 010000 33"}}}},
  };
  for (const auto& c : cases) {
    Board board(config_with(c.change));
    for (const auto& step : c.steps) {
      EXPECT_EQ(frame(board, step.frame), step.answer) << step.frame;
      EXPECT_EQ(board.take_log(), step.log) << step.frame;
      board.reset();
    }
  }
}

// N:COUNT reaching past the last number hits up to it, without wrapping.
TEST(BoardTest, CountedFaultWithoutEndHitsTheLastNumber) {
  EXPECT_TRUE((CountedFault{5, UINT64_MAX}.hits(UINT64_MAX)));
  EXPECT_FALSE((CountedFault{5, UINT64_MAX}.hits(4)));
}

TEST(BoardTest, CutReadSendsTheFirstHalfOfTheReply) {
  Board board(config_with([](BoardConfig& c) { c.cut_read = {1, 3}; }));
  frame(board, "02 001000 0500 0102030405");
  frame(board, "07 008000 040000 11223344");
  EXPECT_EQ(frame(board, "03 001000 0500"), "CC 01 02");
  EXPECT_EQ(frame(board, "08 000000 040000"), "CC 11 22");
  EXPECT_EQ(frame(board, "03 001000 0100"), "CC");  // half of one byte is nothing
  EXPECT_EQ(frame(board, "03 001000 0500"), "CC 01 02 03 04 05");
}

TEST(BoardTest, MissedVerdictStillStoresTheImage) {
  Board board(config_with([](BoardConfig& c) { c.miss_verdict = {1, 1}; }));
  EXPECT_EQ(frame(board, "07 008000 020000 1122"), "CC");
  EXPECT_EQ(frame(board, "08 000000 030000"), "CC 11 22 FF");
}

TEST(BoardTest, SilentBoardParsesNothing) {
  Board board(config_with([](BoardConfig& c) { c.silent = true; }));
  EXPECT_EQ(frame(board, "04"), "");
  // Even 55 and AA are logged as single bytes here, whereas a board that parses frames logs only
  // the command after them.
  EXPECT_THAT(board.take_log(), ElementsAre("byte 55", "byte AA", "byte 04"));
}

TEST(BoardTest, FailedClearOrWriteLeavesTheFlashAlone) {
  Board board(config_with([](BoardConfig& c) {
    c.clear_reply = {0xFF};
    c.write_flash_reply = {0xFF};
  }));
  frame(board, "07 008000 010000 11");
  EXPECT_EQ(frame(board, "08 000000 010000"), "CC FF");
  // The first board refuses writes, so it could never show that a failed clear keeps data. This
  // one accepts the write, and the 11 must survive the 09 that answers FF.
  Board good(config_with([](BoardConfig& c) { c.clear_reply = {0xFF}; }));
  frame(good, "07 008000 010000 11");
  frame(good, "09");
  EXPECT_EQ(frame(good, "08 000000 010000"), "CC 11");
}

TEST(BoardIdentityTest, RecordsFollowTheirLayout) {
  struct Case {
    Identity identity;
    std::string record;
  };
  // The letter and the CPU number change places between the layouts: the qor record has 42 01 for
  // letter B, the pxn record 01 43 for letter C. The last case also passes C but expects 58 in the
  // letter's place.
  const std::vector<Case> cases = {
      {{}, "4B4456 41 02 0000000000000000000000 514F52"},
      {{BootloaderKind::qor, CPU_BRONTEL, BoardKind::juvrel, 'B'},
       "4A5556 42 01 0000000000000000000000 514F52"},
      {{BootloaderKind::pxn, CPU_BRONTEL, BoardKind::juvrel, 'C'},
       "50584E 01 43 0000000000000000000000"},
      {{BootloaderKind::pxn, 0x7F, BoardKind::kdv, 'C'}, "50584E 7F 58 0000000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(identification_record(c.identity), hex(c.record));
}

}  // namespace
}  // namespace qor::sim
