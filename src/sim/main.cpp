// qor-board-sim: a simulated board running the QOR bootloader on a
// pseudo-terminal. Prints the port's path as its first line, then serves
// until SIGINT or SIGTERM.
#include <fmt/format.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "sim/board.h"
#include "sim/board_loop.h"
#include "sim/board_pty.h"
#include "sim/command_log.h"
#include "sim/line_bridge.h"
#include "sim/line_watch.h"
#include "sim/port_link.h"
#include "sim/signal_pipe.h"
#include "sim/sim_options.h"

int main(int argc, char** argv) {
  using namespace qor::sim;
  std::vector<std::string> args(argv + 1, argv + argc);
  SimOptions options;
  try {
    options = parse_sim_options(args);
  } catch (const UsageError& error) {
    std::cerr << fmt::format("qor-board-sim: {}\nTry 'qor-board-sim --help'.\n", error.what());
    return 2;
  }
  if (options.help) {
    std::cout << sim_help() << std::flush;
    return 0;
  }
  if (options.version) {
    std::cout << fmt::format("qor-board-sim {}\n", QOR_VERSION) << std::flush;
    return 0;
  }
  try {
    SignalPipe signals;
    CommandLog log(options.log);
    BoardPty pty(options.baud);
    LineWatch watch(pty.path());
    PortLink link(options.link, pty.path());
    std::optional<LineBridge> bridge;
    if (options.line_bridge) bridge.emplace(*options.line_bridge);
    Board board(options.board);
    std::cout << pty.path() << std::endl;
    const int status =
        BoardLoop(options, board, pty, watch, signals, log, bridge ? &*bridge : nullptr).run();
    // The link goes before the port: once a program sees the port vanish, a
    // link at the path is a new board's, which may have the same port name.
    link.remove();
    pty.hang_up();
    return status;
  } catch (const std::system_error& error) {
    std::cerr << fmt::format("qor-board-sim: {}\n", error.what());
    return 1;
  }
}
