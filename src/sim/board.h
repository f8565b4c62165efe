// The simulated board's protocol: a pure state machine that takes the bytes
// arriving on the line one at a time and returns the bytes the board sends.
//
// In the bootloader, bytes outside a frame are ignored until the preamble
// 55 AA; the board acknowledges it (0xCC unless configured otherwise), reads
// the command code and its argument and data bytes, then acts and answers:
//   00 sync            -> 00
//   02 write memory    addr(3) len(2, low high) data   -> nothing
//   03 read memory     addr(3) len(2, low high)        -> the bytes
//   04 info            -> the identification record
//   06 execute memory  addr(3)                         -> starts the program
//   07 write flash     addr(3) len(3, low mid high) data -> 00 (FF when it
//                      does not fit; stored only when the reply is 00)
//   08 read flash      offset(3) len(3, low mid high)  -> the flash bytes
//   09 clear flash     -> 00 (erased only when the reply is 00)
//   0A check flash     offset(3) len(3, MID LOW HIGH)  -> 00 inside the flash, else FF
//   0B execute flash   -> starts the program
// Any other code ends the frame with no answer. Addresses go low, high, bank.
// The flash write's address is a board address (0x8000 is flash offset 0);
// the flash read and check take flash offsets.
//
// The "program" the execute commands start sends a greeting line, then echoes
// every byte. reset() brings the board back to the bootloader (the caller
// decides when: the port closing, a signal); with reset_on_preamble the
// program also returns to the bootloader on 55 AA (holding back the echo of
// a 55 until the next byte shows whether AA follows). With start_in_program
// the board runs its program from the start, without the greeting, and a
// reset starts it again; only 55 AA (with reset_on_preamble) then leads to
// the bootloader.
//
// Every command received is noted for the log as one line: the code, then
// the address, the length and the data, each as upper-case hex in wire order
// ("03 341201 2000", "02 001000 0300 010203"); every byte outside a frame as
// "byte 41"; a frame cut short by a reset as "# incomplete 02 0010". A silent
// board takes in bytes without parsing or answering them, so each is a "byte".
//
// Faults of the storage: drop_memory_writes takes in a memory write's data
// and stores none of it; corrupt_flash names flash offsets whose bytes are
// stored with every bit flipped when an image covering them is stored (the
// verdict is still 00). With a flash_write_time, a flash write whose image
// fits keeps the board busy for that long after the image's last byte:
// take_busy_time() hands it to the caller once, which holds the verdict and
// everything after it back until then.
//
// Counted faults hit chosen events of one kind, numbered from 1 since the
// board was made (reset() keeps the counts, so a count runs on across resets
// and runs of the uploader): drop_ack counts the preambles 55 AA the
// bootloader receives (not the one that brings the greeting program back with
// reset_on_preamble), and misses those it hits: it sends no acknowledgement
// and waits for a preamble again, so what follows is bytes outside a frame
// ("# dropped ack"); cut_read counts the replies to the reads (03, 08) and
// sends the first half of those it hits, size/2 bytes ("# cut reply");
// miss_info counts the info commands and sends no reply to those it hits
// ("# missed info"); miss_verdict counts the flash writes whose image fits,
// and stores the image of those it hits as usual but sends no verdict
// ("# missed verdict"). The last three notes follow the command's own line.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "sim/board_storage.h"

namespace qor::sim {

inline constexpr std::uint8_t ACKNOWLEDGEMENT = 0xCC;
inline constexpr std::string_view GREETING = "Hello from the simulated QOR board\r\n";

// The events a counted fault hits: the first-th and the count-1 after it,
// numbered from 1. first == 0: none.
struct CountedFault {
  std::uint64_t first = 0;
  std::uint64_t count = 0;

  bool hits(std::uint64_t nth) const { return first != 0 && nth >= first && nth - first < count; }
};

struct BoardConfig {
  Bytes identity;
  Bytes ack{ACKNOWLEDGEMENT};  // empty: no acknowledgement
  bool silent = false;         // a dead board: sends nothing, parses nothing
  bool sync_silent = false;
  Bytes clear_reply{0x00};
  bool check_fail = false;
  Bytes write_flash_reply{0x00};
  std::size_t read_extra = 0;  // extra bytes appended to every read reply
  bool reset_on_preamble = false;
  // The board starts in its program, and a reset starts the program again
  // instead of the bootloader (a board whose program starts at power-on).
  bool start_in_program = false;
  std::size_t flash_size = DEFAULT_FLASH_SIZE;
  std::string greeting{GREETING};
  bool drop_memory_writes = false;
  std::vector<std::size_t> corrupt_flash;  // flash offsets stored inverted
  std::chrono::milliseconds flash_write_time{0};
  CountedFault drop_ack;      // preambles the bootloader receives
  CountedFault cut_read;      // replies to the reads (03, 08)
  CountedFault miss_info;     // info commands
  CountedFault miss_verdict;  // flash writes whose image fits
};

class Board {
 public:
  enum class Mode { bootloader, program };

  explicit Board(BoardConfig config);

  // Takes bytes from the line; returns what the board sends in answer.
  Bytes receive(std::uint8_t byte);
  Bytes receive(std::span<const std::uint8_t> bytes);

  // Back to the bootloader with no frame begun; memory and flash are kept.
  // With start_in_program the board's program starts again instead.
  void reset();
  // A reset by the board's reset line: always into the bootloader.
  void restart_in_bootloader();

  // How long the board is busy after the bytes just taken in, before it
  // answers them (the flash write time after a flash write's image); zero
  // when it answers at once. Cleared by the call.
  std::chrono::milliseconds take_busy_time() { return std::exchange(busy_time_, {}); }

  Mode mode() const { return mode_; }
  // Log lines noted since the last call.
  std::vector<std::string> take_log();
  const Memory& memory() const { return memory_; }
  const Flash& flash() const { return flash_; }

 private:
  enum class State { idle, preamble, code, header, data };

  Bytes receive_in_bootloader(std::uint8_t byte);
  Bytes receive_in_program(std::uint8_t byte);
  void begin_frame(std::uint8_t code);
  Bytes finish_frame();
  Bytes run_command();
  Bytes read_reply(Bytes reply);  // a read's reply, cut when cut_read hits it
  void store_image(std::size_t offset);
  void note(std::string line);

  BoardConfig config_;
  Memory memory_;
  Flash flash_;
  Mode mode_;
  State state_ = State::idle;
  bool program_saw_55_ = false;
  std::uint8_t code_ = 0;
  std::size_t header_size_ = 0;  // address and length bytes after the code
  Bytes header_;
  std::uint64_t data_left_ = 0;
  Bytes data_;
  std::vector<std::string> log_;
  std::chrono::milliseconds busy_time_{0};
  // How many events of each counted fault's kind the board has seen.
  std::uint64_t preambles_ = 0;
  std::uint64_t read_replies_ = 0;
  std::uint64_t info_commands_ = 0;
  std::uint64_t fitting_flash_writes_ = 0;
};

}  // namespace qor::sim
