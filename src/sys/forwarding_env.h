// An environment that passes every call on to another Env, its target: the
// base of every environment that changes a part of the run's (a board's own
// streams in a run on several boards, a sleep that gives up on a stop). It
// overrides only what it changes; every other call, also one added to Env
// later, reaches the target unchanged.
//
// The target is borrowed and must outlive it. Threads as the target's.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "sys/env.h"

namespace qor {

class ForwardingEnv : public Env {
 public:
  explicit ForwardingEnv(Env& target) : target_(target) {}

  std::unique_ptr<SerialPort> make_port(std::string name, LineSettings settings) override {
    return target_.make_port(std::move(name), settings);
  }
  std::unique_ptr<SerialPort> decorate_port(std::unique_ptr<SerialPort> port) override {
    return target_.decorate_port(std::move(port));
  }
  std::istream& in() override { return target_.in(); }
  std::ostream& out() override { return target_.out(); }
  std::ostream& err() override { return target_.err(); }
  bool is_terminal(StdStream stream) override { return target_.is_terminal(stream); }
  std::size_t write_out_once(std::string_view text) override {
    return target_.write_out_once(text);
  }
  StatusLine* status_line() override { return target_.status_line(); }
  Clock::time_point now() override { return target_.now(); }
  void sleep_for(Clock::duration duration) override { target_.sleep_for(duration); }
  SettingsPlaces settings_places() override { return target_.settings_places(); }

 protected:
  Env& target() const { return target_; }

 private:
  Env& target_;
};

}  // namespace qor
