/*
 * Runs the board simulator as a child process and reads its behaviour back from a log file. The
 * constructor creates the log and a socket name, passes both on the command line and takes the
 * port from the first line of output. Each query reads the log file again from the start, so it
 * sees what has been written up to then.
 */
#include "support/sim_process.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace qor::testing {
namespace {

std::string make_log_file(std::string name = "/tmp/qor-sim-log-XXXXXX") {
  // mkstemp() writes the unique name over the X's in place, hence the parameter taken by value.
  int fd = ::mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("cannot create a file for the simulator");
  ::close(fd);
  return name;
}

// A fresh name for the board's line socket, which the board makes.
std::string make_socket_name() {
  // The file is made to get a unique name, then removed, because binding a Unix socket fails where
  // the path already exists.
  std::string name = make_log_file("/tmp/qor-sim-lines-XXXXXX");
  ::unlink(name.c_str());
  return name;
}

}  // namespace

SimProcess::SimProcess(std::vector<std::string> options)
    : log_path_(make_log_file()), bridge_path_(make_socket_name()) {
#ifndef QOR_SIM_PATH
  throw std::logic_error("the tests were built without QOR_SIM_PATH");
#else
  options.insert(options.begin(), {"--log", log_path_, "--line-bridge", bridge_path_});
  ProgramOptions run;
  run.timeout = std::chrono::minutes(10);
  process_ = std::make_unique<ProgramProcess>(QOR_SIM_PATH, options, run);
  // Waits for the line's end, not just for some output, so that the port's path is complete.
  if (!process_->wait_for_out("\n", TEXT_TIMEOUT)) {
    auto result = process_->wait();
    throw std::runtime_error("qor-board-sim did not start: " + result.err);
  }
  std::string out = process_->out();
  port_ = out.substr(0, out.find('\n'));
#endif
}

SimProcess::~SimProcess() {
  // The simulator has to end before its files are removed.
  stop();
  ::unlink(log_path_.c_str());
  ::unlink(bridge_path_.c_str());
}

std::vector<std::string> SimProcess::log_lines() const {
  std::vector<std::string> lines;
  std::ifstream file(log_path_);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

std::vector<LineChange> SimProcess::line_changes() const {
  std::vector<LineChange> changes;
  for (const auto& text : log_lines()) {
    char line[8] = {};
    int active = 0;
    double at = 0;
    // The width of 7 leaves room for the terminator in line[8]. Other log lines yield fewer than
    // three values and are dropped.
    if (std::sscanf(text.c_str(), "line %7s %d at %lf ms", line, &active, &at) == 3)
      changes.push_back({line, active == 1, at});
  }
  return changes;
}

std::vector<std::string> SimProcess::commands() const {
  std::vector<std::string> lines;
  for (auto& line : log_lines())
    if (!line.starts_with("#") && !line.starts_with("line ")) lines.push_back(line);
  return lines;
}

bool SimProcess::wait_for_log(const std::string& line, std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The log is read before the clock is checked, so even a timeout of zero looks once.
    for (auto& logged : log_lines())
      if (logged == line) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void SimProcess::send_signal(int number) { process_->send_signal(number); }

ProgramResult SimProcess::stop() {
  // The signal is sent once at most, and not after ended(), when the process is already collected.
  if (!stopped_) {
    stopped_ = true;
    process_->send_signal(SIGTERM);
  }
  return process_->wait();
}

ProgramResult SimProcess::ended() {
  stopped_ = true;
  return process_->wait();
}

}  // namespace qor::testing
