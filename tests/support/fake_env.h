// A run environment for in-process tests: every port it makes is a FakePort
// scripted by `prepare_port`, the standard streams are strings, no stream is
// a terminal unless a test says so, and the clock moves only when something
// sleeps (or, with `step_per_now`, a little on every reading). Sleeps and the
// ports' events go into one log in the order they happen, so a test can see
// the DTR pulse, its pauses and the bytes on the wire as one sequence.
#pragma once

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_port.h"
#include "sys/env.h"

namespace qor::testing {

class FakeEnv : public Env {
 public:
  std::unique_ptr<SerialPort> make_port(std::string name, LineSettings settings) override {
    auto port = std::make_unique<FakePort>(std::move(name), settings);
    port->events = &events;
    if (prepare_port) prepare_port(*port);
    return port;
  }
  std::istream& in() override { return input; }
  std::ostream& out() override { return output; }
  std::ostream& err() override { return error; }
  bool is_terminal(StdStream stream) override {
    return terminals[static_cast<std::size_t>(stream)];
  }
  Clock::time_point now() override { return time += step_per_now; }
  void sleep_for(Clock::duration duration) override {
    time += duration;
    events.push_back(fmt::format(
        "sleep {}ms", std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
  }

  SettingsPlaces settings_places() override { return places; }

  std::function<void(FakePort&)> prepare_port;  // scripts each new port
  SettingsPlaces places;                        // none: no settings file is read
  std::istringstream input;
  std::ostringstream output;
  std::ostringstream error;
  bool terminals[3] = {false, false, false};  // input, output, error
  Clock::time_point time{};
  Clock::duration step_per_now{};
  std::vector<std::string> events;
};

}  // namespace qor::testing
