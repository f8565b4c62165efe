// One session of the end-to-end terminal tests: the simulated board running
// its greeting program, qor-uploader in terminal mode on it (its console a
// pseudo-terminal), the console raw and the greeting shown. The keys the
// tests type are in keys.h. The uploader opens the board's port, or the
// name `device` gives for it (a port server's in front of the board).
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/console_pty.h"
#include "support/deadlines.h"
#include "support/keys.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/uploader_texts.h"

namespace qor::testing {

class TerminalSession {
 public:
  explicit TerminalSession(std::vector<std::string> extra = {},
                           std::vector<std::string> sim_options = {},
                           const std::function<std::string(const std::string&)>& device = {})
      : sim(std::move(sim_options)) {
    std::vector<std::string> args = {
        "-d", device ? device(sim.port()) : sim.port(), "-r", "-m", "execute", "-a", "001000",
        "-t"};
    args.insert(args.end(), extra.begin(), extra.end());
    program = std::make_unique<ProgramProcess>(
        QOR_UPLOADER_PATH, args,
        ProgramOptions{.stdin_fd = console.slave(), .controlling_terminal = true});
    ready = console.wait_raw() && program->wait_for_out(GREETING, TEXT_TIMEOUT);
  }

  void type(std::string_view keys) { console.type(keys); }
  bool shows(std::string_view text) { return program->wait_for_out(text, TEXT_TIMEOUT); }
  // Waits for the text on standard error after what an earlier call found.
  bool says(std::string_view text) {
    const auto end = std::chrono::steady_clock::now() + TEXT_TIMEOUT;
    do {
      const std::size_t at = program->err().find(text, said_);
      if (at != std::string::npos) {
        said_ = at + text.size();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
  ProgramResult leave() {
    type(EXIT_KEY);
    return program->wait();
  }
  // Pulls the board's port away and checks how the terminal ends: at once,
  // with status 1, the port error and the exit line, the console restored.
  void expect_end_when_unplugged() {
    sim.send_signal(SIGUSR2);  // the board's port goes away as if pulled
    const ProgramResult run = program->wait();
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, ::testing::HasSubstr("--- serial port error: "));
    EXPECT_THAT(run.err, ::testing::EndsWith("\n--- exit ---\n"));
    EXPECT_TRUE(console.restored());
  }

  SimProcess sim;
  ConsolePty console;
  std::unique_ptr<ProgramProcess> program;
  bool ready = false;

 private:
  std::size_t said_ = 0;
};

}  // namespace qor::testing
