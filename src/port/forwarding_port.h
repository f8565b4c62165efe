// A port that passes every call on to another port, its target: the base
// of every port that decorates another (counting its bytes, giving up on a
// stop, standing for a device across its reconnection). A decoration
// overrides only the calls it changes; every other call, also one added to
// SerialPort later, reaches the target unchanged.
//
// The target is borrowed (it must outlive the decoration), or owned when
// given as a unique_ptr. Threads as the target's.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "port/serial_port.h"

namespace qor {

class ForwardingPort : public SerialPort {
 public:
  explicit ForwardingPort(SerialPort& target) : target_(&target) {}
  explicit ForwardingPort(std::unique_ptr<SerialPort> target)
      : owned_(std::move(target)), target_(owned_.get()) {}

  const std::string& name() const override { return target_->name(); }
  const LineSettings& settings() const override { return target_->settings(); }
  void open() override { target_->open(); }
  void close() override { target_->close(); }
  bool is_open() const override { return target_->is_open(); }
  Bytes read(std::size_t max) override { return target_->read(max); }
  std::size_t in_waiting() override { return target_->in_waiting(); }
  void write(std::span<const std::uint8_t> data) override { target_->write(data); }
  void flush() override { target_->flush(); }
  void set_dtr(bool active) override { target_->set_dtr(active); }
  void set_rts(bool active) override { target_->set_rts(active); }
  void set_break(bool active) override { target_->set_break(active); }
  bool rts() const override { return target_->rts(); }
  bool dtr() const override { return target_->dtr(); }
  bool break_condition() const override { return target_->break_condition(); }
  std::optional<ModemStatus> modem_status() override { return target_->modem_status(); }
  bool carries_line_control() const override { return target_->carries_line_control(); }
  void set_baudrate(long baudrate) override { target_->set_baudrate(baudrate); }
  void cancel_read() override { target_->cancel_read(); }
  void cancel_write() override { target_->cancel_write(); }

 protected:
  SerialPort& target() const { return *target_; }
  // Makes `target` the port the calls go to from now on (owned), for a
  // decoration that swaps the port it stands for; the caller keeps other
  // threads out meanwhile.
  void retarget(std::unique_ptr<SerialPort> target) {
    owned_ = std::move(target);
    target_ = owned_.get();
  }

 private:
  std::unique_ptr<SerialPort> owned_;
  SerialPort* target_;
};

}  // namespace qor
