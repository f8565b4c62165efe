#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "sim/board_loop.h"

namespace qor::sim {
namespace {

// Large enough that the poll clock's millisecond rounding does not slow a
// paced line.
constexpr std::size_t READ_CHUNK = 4096;

std::chrono::steady_clock::duration byte_time(const SimOptions& options) {
  if (!options.pace) return {};
  // Ten bits a byte: start bit, eight data bits, stop bit.
  return std::chrono::nanoseconds(10'000'000'000LL / options.baud);
}

}  // namespace

BoardLoop::BoardLoop(const SimOptions& options, Board& board, BoardPty& pty, LineWatch& watch,
                     SignalPipe& signals, CommandLog& log)
    : options_(options),
      board_(board),
      pty_(pty),
      watch_(watch),
      signals_(signals),
      log_(log),
      byte_time_(byte_time(options)) {}

int BoardLoop::run() {
  for (;;) {
    // Opens and closes come first: bytes of a new session can only follow them.
    if (handle_signals() == Step::stop) return 0;
    if (handle_line_events() == Step::stop) return 0;
    if (received_.empty() || !options_.pace)
      read_master(READ_CHUNK);
    if (deliver_received(false) == Step::stop) return 0;
    send_due();

    pollfd fds[3] = {{signals_.fd(), POLLIN, 0}, {watch_.fd(), POLLIN, 0}, {pty_.master(), 0, 0}};
    if (received_.empty()) fds[2].events |= POLLIN;
    if (output_blocked_) fds[2].events |= POLLOUT;
    if (::poll(fds, 3, poll_timeout_ms()) < 0 && errno != EINTR) return 1;
  }
}

BoardLoop::Step BoardLoop::handle_signals() {
  for (int number : signals_.take()) {
    if (number == SIGINT || number == SIGTERM) return Step::stop;
    if (number == SIGUSR1) {
      board_.reset();
      log_.write(board_.take_log());
      log_.write("# reset");
      outgoing_.clear();
    }
    if (number == SIGUSR2) {
      hang_up();
      return Step::stop;
    }
  }
  return Step::go_on;
}

BoardLoop::Step BoardLoop::handle_line_events() {
  const std::vector<LineWatch::Event> events = watch_.take_events();
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i] == LineWatch::Event::opened) {
      if (openers_++ == 0) log_.write("# opened");
      continue;
    }
    if (openers_ == 0 || --openers_ > 0) continue;
    // The last program let go of the port. What it wrote before closing
    // reaches the board; then the board is reset for the next one, and what
    // it sent that nobody read is lost, as on a real line. When the port was
    // opened again meanwhile, bytes waiting on it may be the new program's,
    // so they are left for the reset board.
    const bool reopened = std::find(events.begin() + static_cast<std::ptrdiff_t>(i), events.end(),
                                    LineWatch::Event::opened) != events.end();
    if (!reopened) {
      while (read_master(READ_CHUNK) > 0) {
      }
    }
    if (deliver_received(true) == Step::stop) return Step::stop;
    board_.reset();
    log_.write(board_.take_log());
    log_.write("# closed");
    outgoing_.clear();
    output_blocked_ = false;
    pty_.line_closed();
  }
  return Step::go_on;
}

std::size_t BoardLoop::read_master(std::size_t max) {
  std::uint8_t buffer[READ_CHUNK];
  ssize_t n = ::read(pty_.master(), buffer, std::min(max, sizeof buffer));
  if (n <= 0) return 0;  // nothing waiting (EAGAIN)
  if (received_.empty()) received_due_ = std::max(received_due_, Clock::now() + byte_time_);
  received_.insert(received_.end(), buffer, buffer + n);
  return static_cast<std::size_t>(n);
}

BoardLoop::Step BoardLoop::deliver_received(bool ignore_pace) {
  while (!received_.empty()) {
    if (options_.pace && !ignore_pace && Clock::now() < received_due_) break;
    std::uint8_t byte = received_.front();
    received_.pop_front();
    received_due_ += byte_time_;
    ++bytes_received_;
    queue_output(board_.receive(byte));
    log_.write(board_.take_log());
    if (options_.hangup_after_bytes && bytes_received_ >= *options_.hangup_after_bytes) {
      hang_up();
      return Step::stop;
    }
    send_due();  // an answer goes out before the board takes in the next byte
  }
  return Step::go_on;
}

void BoardLoop::queue_output(const Bytes& bytes) {
  if (bytes.empty()) return;
  if (outgoing_.empty()) outgoing_due_ = std::max(outgoing_due_, Clock::now() + byte_time_);
  outgoing_.insert(outgoing_.end(), bytes.begin(), bytes.end());
}

void BoardLoop::send_due() {
  output_blocked_ = false;
  while (!outgoing_.empty()) {
    std::size_t count = outgoing_.size();
    if (options_.pace) {
      if (Clock::now() < outgoing_due_) return;
      count = 1;
    }
    std::uint8_t buffer[READ_CHUNK];
    count = std::min(count, sizeof buffer);
    std::copy_n(outgoing_.begin(), count, buffer);
    ssize_t n = ::write(pty_.master(), buffer, count);
    if (n <= 0) {
      // The port's input buffer is full: wait until the reader makes room.
      output_blocked_ = true;
      return;
    }
    outgoing_.erase(outgoing_.begin(), outgoing_.begin() + n);
    outgoing_due_ += byte_time_ * n;
  }
}

void BoardLoop::hang_up() {
  log_.write("# hangup");
  pty_.hang_up();
}

int BoardLoop::poll_timeout_ms() const {
  if (!options_.pace) return -1;
  auto now = Clock::now();
  std::optional<Clock::time_point> next;
  if (!received_.empty()) next = received_due_;
  if (!outgoing_.empty() && !output_blocked_)
    next = next ? std::min(*next, outgoing_due_) : outgoing_due_;
  if (!next) return -1;
  if (*next <= now) return 0;
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now);
  return static_cast<int>(wait.count());
}

}  // namespace qor::sim
