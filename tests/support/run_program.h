// Runs a built program for an integration test, as a user would: with its
// own arguments, its standard output and standard error captured apart, and
// its standard input from /dev/null or from a descriptor the test gives (a
// pseudo-terminal's slave, for the terminal tests, which can also make it the
// program's controlling terminal).
//
// Every program runs with HOME and XDG_CONFIG_HOME naming a folder that does
// not exist, so that the settings files of the user who runs the tests are
// never read; a test gives its own environment and working folder to try
// settings files.
//
// ProgramProcess starts the program and lets the test interact with it while
// it runs (wait for a text, then type into the terminal); wait() collects the
// end. A program still running at its deadline is killed with its process
// group and reported as timed out. run_program() does both in one call.
//
// With line_bridges the program runs under the test bridge for the control
// lines (support/line_bridge_preload.cpp): LD_PRELOAD names the bridge and
// QOR_LINE_BRIDGE the boards, so its DTR, RTS and BREAK calls on each
// board's port reach that simulated board (SimProcess::line_bridge()).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/deadlines.h"

namespace qor::testing {

// A simulated board's port and the socket its lines are served on.
struct LineBridge {
  std::string port;
  std::string socket;
};

struct ProgramOptions {
  std::chrono::milliseconds timeout{RUN_TIMEOUT};
  int stdin_fd = -1;                       // -1: /dev/null
  bool controlling_terminal = false;       // stdin_fd is a terminal: make it the controlling one
  int stdout_fd = -1;                      // -1: captured; else standard output goes there
  int stderr_fd = -1;                      // -1: captured; else standard error goes there
  std::string working_directory{};         // empty: the tests' own
  std::vector<std::string> environment{};  // NAME=VALUE, over the tests' own and the above
  std::vector<int> closed_fds{};           // standard descriptors the program starts without
  std::size_t stdout_lines = 0;            // >0: standard output's reader goes after that many
                                           // lines, as `| head -n N` does
  bool hold_stdout = false;                // standard output is not read until release_stdout()
  std::vector<LineBridge> line_bridges{};  // non-empty: the program runs under the test bridge
};

struct ProgramResult {
  int status = -1;  // exit status; -1 when killed by a signal
  int signal = 0;   // the signal that ended it, or 0
  bool timed_out = false;
  std::string out;
  std::string err;
};

class ProgramProcess {
 public:
  ProgramProcess(std::string path, std::vector<std::string> args, ProgramOptions options = {});
  ~ProgramProcess();  // kills the program if it still runs
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  pid_t pid() const { return pid_; }
  std::string out() const;
  std::string err() const;
  // Waits until the text appears on standard output (or error); false when the
  // program ended or the time ran out first.
  bool wait_for_out(std::string_view text, std::chrono::milliseconds timeout);
  bool wait_for_err(std::string_view text, std::chrono::milliseconds timeout);
  void send_signal(int number);
  // Standard output held (hold_stdout) is read from now on.
  void release_stdout();
  // Waits for the end, killing the program at its deadline.
  ProgramResult wait();

 private:
  bool wait_for(const std::string& stream, std::string_view text,
                std::chrono::milliseconds timeout);
  void read_output(int out_fd, int err_fd);

  pid_t pid_ = -1;
  std::size_t stdout_lines_ = 0;
  bool stdout_held_ = false;  // under mutex_
  std::chrono::steady_clock::time_point deadline_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string out_, err_;
  bool output_closed_ = false;
  std::thread reader_;
  bool waited_ = false;
  ProgramResult result_;
};

ProgramResult run_program(const std::string& path, const std::vector<std::string>& args,
                          ProgramOptions options = {});
// The built qor-uploader.
ProgramResult run_uploader(const std::vector<std::string>& args, ProgramOptions options = {});

}  // namespace qor::testing
