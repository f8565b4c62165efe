/*
 * Backs Env with the process's own streams, clock and serial ports, passing calls straight on
 * except in write_out_once(), which keeps std::cout in step with a write that bypasses it.
 */
#include "sys/env.h"

#include <iostream>
#include <thread>

namespace qor {
namespace {

class SystemEnv : public Env {
 public:
  std::unique_ptr<SerialPort> make_port(std::string name, LineSettings settings) override {
    return make_serial_port(std::move(name), settings);
  }
  std::istream& in() override { return std::cin; }
  std::ostream& out() override { return std::cout; }
  std::ostream& err() override { return std::cerr; }
  bool is_terminal(StdStream stream) override { return std_stream_is_terminal(stream); }
  std::size_t write_out_once(std::string_view text) override {
    // Text still buffered in std::cout would otherwise come out after `text`.
    std::cout.flush();
    const std::size_t written = write_standard_output_once(text);
    // The direct write leaves std::cout's state alone, so failure is recorded here; 0 for an empty
    // text is no failure.
    if (written == 0 && !text.empty()) std::cout.setstate(std::ios::badbit);
    return written;
  }
  Clock::time_point now() override { return Clock::now(); }
  void sleep_for(Clock::duration duration) override { std::this_thread::sleep_for(duration); }
  SettingsPlaces settings_places() override { return system_settings_places(); }
};

}  // namespace

Env& system_env() {
  // Built on the first call, even with threads racing to it, then shared by every caller.
  static SystemEnv env;
  return env;
}

}  // namespace qor
