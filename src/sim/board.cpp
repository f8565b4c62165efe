/*
 * Turns the bytes on the line into the board's answers and log lines. Each byte goes by mode
 * either to the program, which echoes it, or to the bootloader's state machine, which gathers a
 * code, its header and its data in code_, header_ and data_. The byte that completes a frame runs
 * the command at once, and the answer travels back as that byte's return value. A reset drops a
 * half-read frame after noting it.
 */
#include "sim/board.h"

#include <utility>

#include "sim/board_commands.h"

namespace qor::sim {
namespace {

constexpr std::uint8_t PREAMBLE_FIRST = 0x55;
constexpr std::uint8_t PREAMBLE_SECOND = 0xAA;

// Address and length bytes that follow each code.
std::size_t header_size(std::uint8_t code) {
  switch (code) {
    case WRITE_MEM:
    case READ_MEM:
      return 5;
    case EXECUTE_MEM:
      return 3;
    case WRITE_FLASH:
    case READ_FLASH:
    case CHECK_FLASH:
      return 6;
    // Codes without arguments and unknown codes both get 0, which ends the frame at the code byte
    // itself.
    default:
      return 0;
  }
}

std::string upper_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text += DIGITS[b >> 4];
    text += DIGITS[b & 0x0F];
  }
  return text;
}

// Starts at the last, highest byte: 34 12 01 gives 0x01, 0x0112, then 0x011234.
std::uint32_t little_endian(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

// The flash size and the mode are read from config_, not from the moved-from parameter, so config_
// must stay declared before flash_ and mode_.
Board::Board(BoardConfig config)
    : config_(std::move(config)),
      flash_(config_.flash_size),
      mode_(config_.start_in_program ? Mode::program : Mode::bootloader) {}

Bytes Board::receive(std::span<const std::uint8_t> bytes) {
  Bytes out;
  for (std::uint8_t b : bytes) {
    Bytes answer = receive(b);
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

Bytes Board::receive(std::uint8_t byte) {
  // Tested before the mode, so a silent board's state_ stays idle and a reset finds no frame to
  // note.
  if (config_.silent) {
    note("byte " + upper_hex({&byte, 1}));
    return {};
  }
  return mode_ == Mode::program ? receive_in_program(byte) : receive_in_bootloader(byte);
}

Bytes Board::receive_in_bootloader(std::uint8_t byte) {
  switch (state_) {
    case State::idle:
      if (byte == PREAMBLE_FIRST)
        state_ = State::preamble;
      else
        note("byte " + upper_hex({&byte, 1}));
      return {};
    case State::preamble:
      if (byte == PREAMBLE_SECOND) {
        // The count goes up for missed preambles too; with first = 2 and count = 1 the second is
        // dropped and the third acknowledged.
        if (config_.drop_ack.hits(++preambles_)) {
          note("# dropped ack");
          state_ = State::idle;
          return {};
        }
        state_ = State::code;
        return config_.ack;
      }
      // The 55 was a stray byte; this one may begin a preamble of its own.
      note("byte 55");
      // Idle must be set before the byte is handled again, or a second 55 would recurse without
      // end. In 55 55 AA the first 55 is noted as stray and the second begins the preamble.
      state_ = State::idle;
      return receive_in_bootloader(byte);
    case State::code:
      begin_frame(byte);
      return header_size_ == 0 ? finish_frame() : Bytes{};
    case State::header:
      header_.push_back(byte);
      if (header_.size() < header_size_) return {};
      // For the other codes data_left_ is still the 0 from begin_frame(), so they finish below
      // without data, as does a write of length 0.
      if (code_ == WRITE_MEM) data_left_ = little_endian({header_.data() + 3, 2});
      if (code_ == WRITE_FLASH) data_left_ = little_endian({header_.data() + 3, 3});
      if (data_left_ == 0) return finish_frame();
      data_.reserve(static_cast<std::size_t>(data_left_));
      state_ = State::data;
      return {};
    case State::data:
      data_.push_back(byte);
      return --data_left_ == 0 ? finish_frame() : Bytes{};
  }
  return {};
}

Bytes Board::receive_in_program(std::uint8_t byte) {
  note("byte " + upper_hex({&byte, 1}));
  Bytes out;
  if (config_.reset_on_preamble) {
    // A 55 held back from the previous byte is settled first: 55 41 answers nothing, then 55 41
    // together. In 55 55 AA the first 55 is echoed, the second held, and AA enters the bootloader.
    if (program_saw_55_) {
      program_saw_55_ = false;
      if (byte == PREAMBLE_SECOND) {
        // reset() sets mode and state itself, so both are overridden after it. The preamble is
        // already complete, hence the code comes next.
        reset();
        mode_ = Mode::bootloader;
        state_ = State::code;
        return config_.ack;
      }
      out.push_back(PREAMBLE_FIRST);
    }
    if (byte == PREAMBLE_FIRST) {
      program_saw_55_ = true;
      return out;
    }
  }
  out.push_back(byte);
  return out;
}

void Board::begin_frame(std::uint8_t code) {
  code_ = code;
  header_size_ = header_size(code);
  header_.clear();
  data_.clear();
  data_left_ = 0;
  state_ = State::header;
}

Bytes Board::finish_frame() {
  std::string line = upper_hex({&code_, 1});
  if (header_size_ > 0) line += " " + upper_hex({header_.data(), 3});
  if (header_size_ > 3) line += " " + upper_hex({header_.data() + 3, header_size_ - 3});
  if (!data_.empty()) line += " " + upper_hex(data_);
  // Noted before the command runs, because run_command() may add a fault note that belongs after
  // this line.
  note(std::move(line));
  state_ = State::idle;
  Bytes answer = run_command();
  // An image can reach 0xFFFFFF bytes, and clear() alone would keep that capacity until the next
  // frame.
  data_.clear();
  data_.shrink_to_fit();
  return answer;
}

Bytes Board::run_command() {
  const std::uint32_t address = header_size_ >= 3 ? little_endian({header_.data(), 3}) : 0;
  switch (code_) {
    case SYNC:
      return config_.sync_silent ? Bytes{} : Bytes{0x00};
    case WRITE_MEM:
      if (config_.drop_memory_writes) return {};
      for (std::size_t i = 0; i < data_.size(); ++i)
        memory_.write(static_cast<std::uint32_t>(address + i), data_[i]);
      return {};
    case READ_MEM:
      return read_reply(
          memory_.read(address, little_endian({header_.data() + 3, 2}) + config_.read_extra));
    case GET_INFO:
      if (config_.miss_info.hits(++info_commands_)) {
        note("# missed info");
        return {};
      }
      return config_.identity;
    case EXECUTE_MEM:
    case EXECUTE_FLASH:
      // The address is only logged: both commands just switch the mode, and later bytes are
      // echoed.
      mode_ = Mode::program;
      return Bytes(config_.greeting.begin(), config_.greeting.end());
    case WRITE_FLASH: {
      // The lower bound is tested first so that the subtraction cannot wrap: 0x8000 becomes offset
      // 0, 0x7FFF is refused. A refused write sets no busy time and is not counted for
      // miss_verdict.
      const bool fits =
          address >= FLASH_BASE && flash_.contains(address - FLASH_BASE, data_.size());
      if (!fits) return {0xFF};
      busy_time_ = config_.flash_write_time;
      if (config_.write_flash_reply == Bytes{0x00}) store_image(address - FLASH_BASE);
      if (config_.miss_verdict.hits(++fitting_flash_writes_)) {
        note("# missed verdict");
        return {};
      }
      return config_.write_flash_reply;
    }
    case READ_FLASH:
      return read_reply(
          flash_.read(address, little_endian({header_.data() + 3, 3}) + config_.read_extra));
    case CLEAR_FLASH:
      if (config_.clear_reply == Bytes{0x00}) flash_.erase();
      return config_.clear_reply;
    // A length of 0x012345 arrives as 23 45 01.
    case CHECK_FLASH: {
      // The length arrives middle byte first, then low, then high.
      const std::uint32_t length = std::uint32_t{header_[4]} | (std::uint32_t{header_[3]} << 8) |
                                   (std::uint32_t{header_[5]} << 16);
      const bool inside = !config_.check_fail && flash_.contains(address, length);
      return {static_cast<std::uint8_t>(inside ? 0x00 : 0xFF)};
    }
    default:
      return {};
  }
}

Bytes Board::read_reply(Bytes reply) {
  if (config_.cut_read.hits(++read_replies_)) {
    note("# cut reply");
    // Rounds down: five bytes become two, and a single byte becomes no reply.
    reply.resize(reply.size() / 2);
  }
  return reply;
}

void Board::store_image(std::size_t offset) {
  flash_.program(offset, data_);
  // Runs after the image is stored, since it flips the stored bytes. An image of 16 bytes at 0x100
  // covers 0x10F but not 0x110.
  for (std::size_t bad : config_.corrupt_flash)
    if (bad >= offset && bad - offset < data_.size()) flash_.invert(bad);
}

void Board::reset() {
  // The notes come before the clearing below, as they read the state it wipes. The held 55 was not
  // logged when it arrived.
  if (state_ == State::preamble) note("byte 55");
  if (state_ == State::code) note("# incomplete");
  if (state_ == State::header || state_ == State::data) {
    std::string line = "# incomplete " + upper_hex({&code_, 1});
    // Unlike in a finished frame, address and length are not separated: 02 00 10 00 03 gives "#
    // incomplete 02 00100003".
    if (!header_.empty()) line += " " + upper_hex(header_);
    if (!data_.empty()) line += " " + upper_hex(data_);
    note(std::move(line));
  }
  mode_ = config_.start_in_program ? Mode::program : Mode::bootloader;
  state_ = State::idle;
  program_saw_55_ = false;
  header_.clear();
  data_.clear();
  data_left_ = 0;
  busy_time_ = {};
}

void Board::restart_in_bootloader() {
  reset();
  // Must follow reset(), which would choose the program under start_in_program.
  mode_ = Mode::bootloader;
}

void Board::note(std::string line) { log_.push_back(std::move(line)); }

std::vector<std::string> Board::take_log() { return std::exchange(log_, {}); }

}  // namespace qor::sim
