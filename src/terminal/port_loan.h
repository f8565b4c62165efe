// Lending the terminal's port: someone else (the run's re-upload) may use
// the port for a while. The terminal pauses its reader, hands the port to
// the action on the "loan" thread, and resumes with the same settings; it
// knows nothing of what the action does with the port.
//
// Threads: made, started and ended by the session (serial_terminal.h) on
// its own thread; request() and end_soon() from any thread; lent() is read
// by "tx" (which holds the keyboard back meanwhile) and "rx". The action
// runs on "loan" with the reader paused; it is asked to give up through the
// stop token when the user leaves. A request that comes while the action
// runs makes it run once more afterwards.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace qor {

class PortLoan {
 public:
  // What is lent for: the action, and its line in the menu's help.
  struct Terms {
    std::function<void(std::stop_token)> action;
    std::string help;
  };
  // The menu key that asks for the loan.
  static constexpr char32_t KEY = 0x12;  // Ctrl+R

  // What the loan needs of the terminal.
  struct Session {
    // Ends the reader; false when the terminal ends first.
    std::function<bool()> pause_reader;
    std::function<void()> resume_reader;
    // The terminal's line about the port (shown as the board's output is).
    std::function<void(std::string_view)> notice;
    // A line on the message stream.
    std::function<void(std::string_view)> report;
    std::function<bool()> alive;
  };

  // `notice`, when given, is said each time once the reader is paused,
  // before the action runs.
  PortLoan(Terms terms, std::string notice, Session session);
  ~PortLoan() { end(); }
  PortLoan(const PortLoan&) = delete;
  PortLoan& operator=(const PortLoan&) = delete;

  // Starts "loan", which waits for requests.
  void start();
  // From any thread: the action runs once more after any running one.
  void request();
  // True from a request being taken until the action is over.
  bool lent() const { return lent_; }
  bool started() const { return thread_.joinable(); }
  const std::string& help() const { return terms_.help; }
  // From any thread: a running action is asked to give up, and no other
  // starts.
  void end_soon() { stop_.request_stop(); }
  // end_soon(), then waits for "loan" to end.
  void end();

 private:
  void worker(std::stop_token token);

  const Terms terms_;
  const std::string notice_;
  const Session session_;
  std::atomic<bool> lent_{false};
  std::mutex mutex_;
  std::condition_variable_any wanted_;
  bool requested_ = false;  // under mutex_
  std::stop_source stop_;
  std::thread thread_;
};

}  // namespace qor
