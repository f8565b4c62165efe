#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "sim/board_loop.h"

namespace qor::sim {
namespace {

// Large enough that the poll clock's millisecond rounding does not slow a
// paced line.
constexpr std::size_t READ_CHUNK = 4096;
// Stream bytes queued at a time; an answer waits behind at most two chunks
// (11 ms at 115200 when paced).
constexpr std::size_t STREAM_CHUNK = 4096;
constexpr std::size_t PACED_STREAM_CHUNK = 64;
// How often --run-program's program sends its line.
constexpr std::chrono::seconds TICK{1};
// How long a hang-up waits for a program to read what the board sent, how
// often it looks, and how many looks in a row must find the port empty.
constexpr std::chrono::seconds READ_BEFORE_HANGUP{3};
constexpr std::chrono::milliseconds HANGUP_LOOK{5};
constexpr int EMPTY_LOOKS = 4;

std::chrono::steady_clock::duration byte_time(const SimOptions& options) {
  if (!options.pace) return {};
  // Ten bits a byte: start bit, eight data bits, stop bit.
  return std::chrono::nanoseconds(10'000'000'000LL / options.baud);
}

}  // namespace

BoardLoop::BoardLoop(const SimOptions& options, Board& board, BoardPty& pty, LineWatch& watch,
                     SignalPipe& signals, CommandLog& log, LineBridge* bridge)
    : options_(options),
      board_(board),
      pty_(pty),
      watch_(watch),
      signals_(signals),
      log_(log),
      bridge_(bridge),
      byte_time_(byte_time(options)) {
  if (options.reset_line) circuit_.emplace(*options.reset_line, options.reset_edge, lines_);
}

int BoardLoop::run() {
  if (stalled()) log_.write("# stalled");
  if (held()) log_.write("# held in reset by " + std::string(circuit_->line_name()));
  for (;;) {
    // Opens and closes come first: bytes of a new session can only follow them.
    if (handle_signals() == Step::stop) return 0;
    if (handle_line_events() == Step::stop) return 0;
    if (serve_bridge() == Step::stop) return 0;
    if (received_.empty() || !options_.pace)
      read_master(READ_CHUNK);
    if (!busy() && !held_answer_.empty()) queue_output(std::exchange(held_answer_, {}));
    if (deliver_received(false) == Step::stop) return 0;
    top_up_stream();
    send_tick();
    send_due();

    pollfd fds[4] = {{signals_.fd(), POLLIN, 0},
                     {watch_.fd(), POLLIN, 0},
                     {pty_.master(), 0, 0},
                     {bridge_ ? bridge_->fd() : -1, POLLIN, 0}};
    if (received_.empty() && !stalled()) fds[2].events |= POLLIN;
    if (output_blocked_) fds[2].events |= POLLOUT;
    if (::poll(fds, 4, poll_timeout_ms()) < 0 && errno != EINTR) return 1;
  }
}

BoardLoop::Step BoardLoop::handle_signals() {
  for (int number : signals_.take()) {
    if (number == SIGINT || number == SIGTERM) return Step::stop;
    if (number == SIGUSR1) {
      restart_board(false);
      log_.write("# reset");
    }
    if (number == SIGUSR2) {
      hang_up();
      return Step::stop;
    }
  }
  return Step::go_on;
}

BoardLoop::Step BoardLoop::handle_line_events() {
  take_line_events();
  while (!line_events_.empty()) {
    const LineWatch::Event event = line_events_.front();
    line_events_.pop_front();
    if (event == LineWatch::Event::opened) {
      if (openers_++ == 0) {
        log_.write("# opened");
        next_tick_ = Clock::now() + TICK;
      }
      continue;
    }
    if (openers_ == 0 || --openers_ > 0) continue;
    // The last program let go of the port. What it wrote before closing
    // reaches the board; then the board is reset for the next one, and what
    // it sent that nobody read is lost, as on a real line. Bytes read once
    // the port was opened again may be the next program's: they wait for the
    // reset board.
    while (!open_pending() && read_master(READ_CHUNK) > 0) {
    }
    if (deliver_received(true) == Step::stop) return Step::stop;
    // A board with a reset line keeps running; only what it sent is lost.
    if (!options_.reset_line) {
      board_.reset();
      held_answer_.clear();
      busy_until_ = {};
      stream_next_ = 0;
      ticks_ = 0;
    }
    outgoing_.clear();
    output_blocked_ = false;
    pty_.line_closed();
    // Noted once the line is clean, so whoever watches the log may open it again.
    log_.write(board_.take_log());
    log_.write("# closed");
  }
  take_in(next_session_);
  next_session_.clear();
  return Step::go_on;
}

BoardLoop::Step BoardLoop::serve_bridge() {
  if (!bridge_) return Step::go_on;
  bridge_->serve([this](const std::optional<LineRequest>& request) {
    return request && !bridge_stop_ ? change_line(*request) : lines_;
  });
  return bridge_stop_ ? Step::stop : Step::go_on;
}

LineLevels BoardLoop::change_line(const LineRequest& request) {
  bool& level = request.line == LineRequest::Line::dtr   ? lines_.dtr
                : request.line == LineRequest::Line::rts ? lines_.rts
                                                         : lines_.brk;
  if (level == request.active) return lines_;
  // What the uploader wrote before it changed the line reaches the board
  // first: it opened the port, then wrote, then made this call.
  if (handle_line_events() == Step::stop) {
    bridge_stop_ = true;
    return lines_;
  }
  while (!open_pending() && read_master(READ_CHUNK) > 0) {
  }
  if (deliver_received(true) == Step::stop) {
    bridge_stop_ = true;
    return lines_;
  }
  level = request.active;
  log_line(request.line == LineRequest::Line::dtr   ? "DTR"
           : request.line == LineRequest::Line::rts ? "RTS"
                                                    : "BREAK",
           level);
  if (!circuit_ || request.line == LineRequest::Line::brk) return lines_;
  const std::string by(circuit_->line_name());
  switch (circuit_->lines_changed(lines_)) {
    case ResetCircuit::Action::hold:
      // Held in reset, the board answers nothing more.
      board_.reset();
      log_.write(board_.take_log());
      outgoing_.clear();
      held_answer_.clear();
      busy_until_ = {};
      log_.write("# held in reset by " + by);
      break;
    case ResetCircuit::Action::restart:
      restart_board(true);
      log_.write("# reset by " + by);
      break;
    case ResetCircuit::Action::none:
      break;
  }
  return lines_;
}

void BoardLoop::log_line(std::string_view name, bool active) {
  const auto since = std::chrono::duration<double, std::milli>(Clock::now() - started_);
  char text[80];
  std::snprintf(text, sizeof text, "line %.*s %d at %.3f ms", static_cast<int>(name.size()),
                name.data(), active ? 1 : 0, since.count());
  log_.write(text);
}

void BoardLoop::restart_board(bool in_bootloader) {
  if (in_bootloader)
    board_.restart_in_bootloader();
  else
    board_.reset();
  log_.write(board_.take_log());
  outgoing_.clear();
  held_answer_.clear();
  busy_until_ = {};
  stream_next_ = 0;
  ticks_ = 0;
}

void BoardLoop::take_line_events() {
  for (LineWatch::Event event : watch_.take_events()) line_events_.push_back(event);
}

bool BoardLoop::open_pending() const {
  return std::find(line_events_.begin(), line_events_.end(), LineWatch::Event::opened) !=
         line_events_.end();
}

void BoardLoop::take_in(const Bytes& bytes) {
  if (bytes.empty()) return;
  if (received_.empty()) received_due_ = std::max(received_due_, Clock::now() + byte_time_);
  received_.insert(received_.end(), bytes.begin(), bytes.end());
}

bool BoardLoop::stalled() const {
  return options_.stall_after_bytes && bytes_read_ >= *options_.stall_after_bytes;
}

std::size_t BoardLoop::read_master(std::size_t max) {
  if (stalled()) return 0;
  max = std::min(max, READ_CHUNK);
  if (options_.stall_after_bytes)
    max = static_cast<std::size_t>(
        std::min<std::uint64_t>(max, *options_.stall_after_bytes - bytes_read_));
  std::uint8_t buffer[READ_CHUNK];
  ssize_t n = ::read(pty_.master(), buffer, max);
  if (n <= 0) return 0;  // nothing waiting (EAGAIN)
  bytes_read_ += static_cast<std::uint64_t>(n);
  // A program writes only after its open is noted, so bytes read before any
  // new open is noted belong to the programs already counted; once one is,
  // they may be the new program's and wait until its open is handled.
  take_line_events();
  if (open_pending() || !next_session_.empty())
    next_session_.insert(next_session_.end(), buffer, buffer + n);
  else
    take_in(Bytes(buffer, buffer + n));
  return static_cast<std::size_t>(n);
}

BoardLoop::Step BoardLoop::deliver_received(bool ignore_pace) {
  // Held in reset, the board takes in nothing.
  if (held()) received_.clear();
  while (!received_.empty()) {
    if (!ignore_pace && busy()) break;
    if (options_.pace && !ignore_pace && Clock::now() < received_due_) break;
    // When the byte was complete on the line: a paced byte's due time.
    const Clock::time_point arrived = options_.pace ? received_due_ : Clock::now();
    std::uint8_t byte = received_.front();
    received_.pop_front();
    received_due_ += byte_time_;
    ++bytes_received_;
    Bytes answer = board_.receive(byte);
    log_.write(board_.take_log());
    if (auto busy_time = board_.take_busy_time(); busy_time > Clock::duration::zero()) {
      // The answer waits until the board is done; what it sent before still goes out.
      busy_until_ = arrived + busy_time;
      held_answer_ = std::move(answer);
    } else {
      queue_output(answer);
    }
    if (options_.hangup_after_bytes && bytes_received_ >= *options_.hangup_after_bytes) {
      hang_up();
      return Step::stop;
    }
    if (options_.stall_after_bytes && bytes_received_ == *options_.stall_after_bytes)
      log_.write("# stalled");
    send_due();  // an answer goes out before the board takes in the next byte
  }
  return Step::go_on;
}

void BoardLoop::queue_output(const Bytes& bytes) {
  if (bytes.empty()) return;
  if (outgoing_.empty()) outgoing_due_ = std::max(outgoing_due_, Clock::now() + byte_time_);
  outgoing_.insert(outgoing_.end(), bytes.begin(), bytes.end());
}

void BoardLoop::top_up_stream() {
  // The next chunk joins before the last one is out, so a paced stream keeps
  // its due times and runs at the line rate.
  const std::size_t size = options_.pace ? PACED_STREAM_CHUNK : STREAM_CHUNK;
  if (!streaming() || outgoing_.size() >= size || busy()) return;
  Bytes chunk(size);
  for (std::uint8_t& byte : chunk) byte = stream_next_++;
  queue_output(chunk);
}

void BoardLoop::send_tick() {
  if (!ticking() || busy()) return;
  const auto now = Clock::now();
  if (now < next_tick_) return;
  const std::string line = "tick " + std::to_string(++ticks_) + "\r\n";
  queue_output(Bytes(line.begin(), line.end()));
  // A loop held up for longer (a stopped process) does not send the missed
  // lines in a burst.
  next_tick_ += TICK;
  if (next_tick_ <= now) next_tick_ = now + TICK;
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
  wait_until_read();
  // The caller closes the port once run() returns, after removing the link.
  log_.write("# hangup");
}

void BoardLoop::wait_until_read() {
  // Closing the master throws away what the port still holds, and races
  // with a read under way: the reader would miss bytes, or see one twice.
  // The board takes in nothing more; what comes meanwhile is dropped, so a
  // program busy writing gets to its read.
  const auto give_up = Clock::now() + READ_BEFORE_HANGUP;
  for (int empty = 0; empty < EMPTY_LOOKS && !closed_by_all() && Clock::now() < give_up;) {
    empty = pty_.holds_unread() ? 0 : empty + 1;
    pollfd fds[3] = {{signals_.fd(), POLLIN, 0}, {watch_.fd(), POLLIN, 0}, {pty_.master(), 0, 0}};
    if (!stalled()) fds[2].events = POLLIN;
    if (::poll(fds, 3, static_cast<int>(HANGUP_LOOK.count())) < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) return;  // a signal came: the board goes at once
    if (fds[1].revents & POLLIN) take_line_events();
    std::uint8_t dropped[READ_CHUNK];
    if (fds[2].revents & POLLIN)
      while (::read(pty_.master(), dropped, sizeof dropped) > 0) {
      }
  }
}

bool BoardLoop::closed_by_all() const {
  int open = openers_;
  for (LineWatch::Event event : line_events_)
    open = event == LineWatch::Event::opened ? open + 1 : std::max(open - 1, 0);
  return open == 0;
}

int BoardLoop::poll_timeout_ms() const {
  auto now = Clock::now();
  std::optional<Clock::time_point> next;
  auto consider = [&next](Clock::time_point at) { next = next ? std::min(*next, at) : at; };
  // Unpaced, bytes wait here only while the board is busy.
  if (!received_.empty()) consider(std::max(received_due_, busy_until_));
  if (!outgoing_.empty() && !output_blocked_) consider(outgoing_due_);
  if (busy()) consider(busy_until_);
  // The stream goes on as soon as its last chunk is out.
  if (streaming() && outgoing_.empty() && !busy()) consider(now);
  if (ticking() && !busy()) consider(next_tick_);
  // Line events taken in with the port's bytes are handled on the next turn.
  if (!line_events_.empty()) consider(now);
  if (!next) return -1;
  if (*next <= now) return 0;
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now);
  return static_cast<int>(wait.count());
}

}  // namespace qor::sim
