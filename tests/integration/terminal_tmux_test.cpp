// The terminal as a person sees it: run in a tmux window against the
// simulated board, a line typed with send-keys, the screen read with
// capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "support/deadlines.h"
#include "support/sim_process.h"
#include "support/uploader_texts.h"

namespace qor::testing {
namespace {

using namespace std::chrono_literals;

std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

class TmuxServer {
 public:
  TmuxServer() : socket_("qor-terminal-test-" + std::to_string(::getpid())) {}
  ~TmuxServer() { run("kill-server"); }
  std::string run(const std::string& args) {
    return command_output("tmux -L " + socket_ + " " + args + " 2>&1");
  }
  std::string screen() { return run("capture-pane -p -t qor"); }
  // Waits until the program in the window has ended with the status (or
  // ended, when tmux saw its terminal close but has not collected the status).
  bool pane_ended_with(const std::string& status) {
    const auto end = std::chrono::steady_clock::now() + TEXT_TIMEOUT;
    while (std::chrono::steady_clock::now() < end) {
      const std::string pane = run("list-panes -t qor -F '#{pane_dead} #{pane_dead_status}'");
      if (pane == "1 " + status + "\n" || pane == "1 \n") return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  bool shows(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + TEXT_TIMEOUT;
    while (std::chrono::steady_clock::now() < end) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

 private:
  std::string socket_;
};

TEST(TerminalTmux, TypedLineAppearsOnTheScreen) {
  if (command_output("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  SimProcess sim;
  TmuxServer tmux;
  const std::string program = std::string(QOR_UPLOADER_PATH) + " -d " + sim.port() +
                              " -r -m execute -a 001000 -t";
  // The window stays after the program ends, so its last screen can be read.
  const std::string config = ::testing::TempDir() + "qor-terminal-tmux.conf";
  if (FILE* file = std::fopen(config.c_str(), "w")) {
    std::fputs("set-option -g remain-on-exit on\n", file);
    std::fclose(file);
  }
  tmux.run("-f " + config + " new-session -d -s qor -x 100 -y 30 \"" + program + "\"");
  ASSERT_TRUE(tmux.shows("--- Quit: Ctrl+] | Menu: Ctrl+T | Help: Ctrl+T followed by Ctrl+H ---"))
      << tmux.screen();
  ASSERT_TRUE(tmux.shows(GREETING)) << tmux.screen();

  tmux.run("send-keys -t qor -l 'hello board'");
  tmux.run("send-keys -t qor Enter");
  // The board echoes the line; the terminal showed nothing of it by itself.
  EXPECT_TRUE(tmux.shows("hello board")) << tmux.screen();

  tmux.run("send-keys -t qor C-]");
  EXPECT_TRUE(tmux.shows("--- exit ---")) << tmux.screen();
  EXPECT_TRUE(tmux.pane_ended_with("0")) << tmux.screen();
}

}  // namespace
}  // namespace qor::testing
