// Lending the port: the terminal pauses its reader, hands the port to an
// action given from outside (the run's re-upload) on the "loan" thread, and
// resumes with the same settings. The terminal knows nothing of what the
// action does with the port.
#include <fmt/format.h>

#include "terminal/serial_terminal.h"

namespace qor {

using namespace std::chrono_literals;

void SerialTerminal::set_port_loan(PortLoan loan, std::string notice) {
  port_loan_ = std::move(loan);
  port_loan_notice_ = std::move(notice);
}

void SerialTerminal::request_port_loan() {
  {
    std::lock_guard lock(loan_mutex_);
    loan_requested_ = true;
  }
  loan_wanted_.notify_all();
}

void SerialTerminal::lend_port(char32_t) { request_port_loan(); }

// The reader ends at its next look at the flags; a cancel wakes it out of
// its read. The cancel is repeated until it is seen to end (one that comes
// before the read starts is kept for that read), and a cancel left over
// afterwards is taken with an empty read, so that the borrower's first read
// waits as usual. A reader that is waiting for a lost port to come back
// (--reconnect) goes on waiting while a loan is wanted, and ends once the
// port is back: the borrower gets the port the terminal has now. False when
// the terminal ends first.
bool SerialTerminal::pause_reader() {
  if (!receiver_thread_.joinable()) return alive_;
  reader_alive_ = false;
  std::unique_lock lock(reader_end_mutex_);
  while (!reader_ended_) {
    // The reader's own end comes with join(), which gives up on a reader
    // stuck in a console write.
    if (!alive_) return false;
    serial_.cancel_read();
    // While the port is away the reader waits for it, not in a read.
    reader_end_.wait_for(lock, serial_.is_open() ? 2ms : 20ms);
  }
  lock.unlock();
  receiver_thread_.join();
  if (!alive_) return false;
  serial_.read(0);
  return true;
}

// The "loan" thread: waits for requests; a request that comes while the
// action runs makes it run once more afterwards.
void SerialTerminal::port_loan_worker(std::stop_token token) {
  std::unique_lock lock(loan_mutex_);
  for (;;) {
    if (!loan_wanted_.wait(lock, token, [this] { return loan_requested_; })) return;
    loan_requested_ = false;
    lock.unlock();
    port_lent_ = true;
    try {
      if (!pause_reader() || token.stop_requested()) return;
      if (!port_loan_notice_.empty()) notice(port_loan_notice_);
      port_loan_->action(token);
    } catch (const std::exception& error) {
      report(fmt::format("--- {} ---\n", error.what()));
    }
    port_lent_ = false;
    if (token.stop_requested() || !alive_) return;
    start_reader();
    report("--- terminal resumed ---\n");
    lock.lock();
  }
}

void SerialTerminal::end_port_loan() {
  loan_stop_.request_stop();
  if (loan_thread_.joinable()) loan_thread_.join();
}

}  // namespace qor
