// The end-to-end terminal tests' common ground: the keys they type (the
// default exit and menu keys), the greeting of the simulated board's program,
// and one session: the board running that program, qor-uploader in terminal
// mode on it (its console a pseudo-terminal), the console raw and the
// greeting shown.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/console_pty.h"
#include "support/run_program.h"
#include "support/sim_process.h"

namespace qor::testing {

inline const std::string GREETING = "Hello from the simulated QOR board";
inline const std::string EXIT_KEY = "\x1d";
inline const std::string MENU_KEY = "\x14";

class TerminalSession {
 public:
  explicit TerminalSession(std::vector<std::string> extra = {},
                           std::vector<std::string> sim_options = {})
      : sim(std::move(sim_options)) {
    std::vector<std::string> args = {"-d", sim.port(), "-r", "-m", "execute", "-a", "001000", "-t"};
    args.insert(args.end(), extra.begin(), extra.end());
    program = std::make_unique<ProgramProcess>(
        QOR_UPLOADER_PATH, args,
        ProgramOptions{.stdin_fd = console.slave(), .controlling_terminal = true});
    ready = console.wait_raw() && program->wait_for_out(GREETING, std::chrono::seconds(10));
  }

  void type(std::string_view keys) { console.type(keys); }
  bool shows(std::string_view text) {
    return program->wait_for_out(text, std::chrono::seconds(10));
  }
  // Waits for the text on standard error after what an earlier call found.
  bool says(std::string_view text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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

  SimProcess sim;
  ConsolePty console;
  std::unique_ptr<ProgramProcess> program;
  bool ready = false;

 private:
  std::size_t said_ = 0;
};

}  // namespace qor::testing
