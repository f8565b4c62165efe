/*
 * One thread sleeps until request() sets a flag, then pauses the reader, runs the action and
 * resumes the reader; an exception is reported and does not itself end the loop.
 */
#include "terminal/port_loan.h"

#include <fmt/format.h>

#include <exception>
#include <utility>

namespace qor {

PortLoan::PortLoan(Terms terms, std::string notice, Session session)
    : terms_(std::move(terms)), notice_(std::move(notice)), session_(std::move(session)) {}

void PortLoan::start() {
  thread_ = std::thread([this] { worker(stop_.get_token()); });
}

void PortLoan::request() {
  {
    std::lock_guard lock(mutex_);
    requested_ = true;
  }
  wanted_.notify_all();
}

// The "loan" thread.
void PortLoan::worker(std::stop_token token) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // A request already set at a stop still passes here; the test after pause_reader() ends it.
    if (!wanted_.wait(lock, token, [this] { return requested_; })) return;
    // Cleared before the action runs, so three requests during one run cause just one more.
    requested_ = false;
    lock.unlock();
    lent_ = true;
    try {
      if (!session_.pause_reader() || token.stop_requested()) return;
      if (!notice_.empty()) session_.notice(notice_);
      terms_.action(token);
    } catch (const std::exception& error) {
      session_.report(fmt::format("--- {} ---\n", error.what()));
    }
    lent_ = false;
    if (token.stop_requested() || !session_.alive()) return;
    session_.resume_reader();
    session_.report("--- terminal resumed ---\n");
    lock.lock();
  }
}

void PortLoan::end() {
  stop_.request_stop();
  // The test lets end() be called again, as the destructor does.
  if (thread_.joinable()) thread_.join();
}

}  // namespace qor
