#include "ports/reconnecting_port.h"

#include <mutex>
#include <thread>

namespace qor {

ReconnectingPort::ReconnectingPort(SerialPort& open_port, Factory factory)
    : name_(open_port.name()),
      settings_(open_port.settings()),
      factory_(std::move(factory)),
      port_(&open_port) {}

bool ReconnectingPort::wait_for_return(const std::function<bool()>& wanted) {
  {
    std::unique_lock lock(swap_mutex_);
    lost_ = true;
    dtr_ = port_->dtr();
    rts_ = port_->rts();
    port_->close();
  }
  while (wanted() && !closed_) {
    std::unique_ptr<SerialPort> fresh;
    try {
      LineSettings settings;
      {
        std::lock_guard settings_lock(settings_mutex_);
        settings = settings_;
      }
      fresh = factory_(name_, settings);
      fresh->open();
      fresh->set_dtr(dtr_);
      if (!rts_) fresh->set_rts(false);
    } catch (const PortError&) {
      std::this_thread::sleep_for(RETRY);
      continue;
    }
    std::unique_lock lock(swap_mutex_);
    owned_ = std::move(fresh);
    port_ = owned_.get();
    lost_ = false;
    return true;
  }
  return false;
}

void ReconnectingPort::close() {
  closed_ = true;
  std::unique_lock lock(swap_mutex_);
  port_->close();
}

bool ReconnectingPort::is_open() const {
  std::shared_lock lock(swap_mutex_);
  return !lost_ && port_->is_open();
}

Bytes ReconnectingPort::read(std::size_t max) {
  std::shared_lock lock(swap_mutex_);
  return port_->read(max);
}

std::size_t ReconnectingPort::in_waiting() {
  std::shared_lock lock(swap_mutex_);
  return lost_ ? 0 : port_->in_waiting();
}

void ReconnectingPort::write(std::span<const std::uint8_t> data) {
  std::shared_lock lock(swap_mutex_);
  if (lost_) return;
  try {
    port_->write(data);
  } catch (const PortError&) {
    // The reader sees the same failure on its next read and waits for the
    // device; the keys typed meanwhile are lost.
  }
}

void ReconnectingPort::flush() {
  std::shared_lock lock(swap_mutex_);
  if (lost_) return;
  try {
    port_->flush();
  } catch (const PortError&) {
  }
}

void ReconnectingPort::set_dtr(bool active) {
  std::shared_lock lock(swap_mutex_);
  if (!lost_) port_->set_dtr(active);
}

void ReconnectingPort::set_break(bool active) {
  std::shared_lock lock(swap_mutex_);
  if (!lost_) port_->set_break(active);
}

void ReconnectingPort::set_rts(bool active) {
  std::shared_lock lock(swap_mutex_);
  if (!lost_) port_->set_rts(active);
}

void ReconnectingPort::set_baudrate(long baudrate) {
  std::shared_lock lock(swap_mutex_);
  if (!lost_) port_->set_baudrate(baudrate);
  std::lock_guard settings_lock(settings_mutex_);
  settings_.baudrate = baudrate;
}

bool ReconnectingPort::rts() const {
  std::shared_lock lock(swap_mutex_);
  if (lost_) return rts_;
  return port_->rts();
}

bool ReconnectingPort::dtr() const {
  std::shared_lock lock(swap_mutex_);
  return lost_ ? dtr_ : port_->dtr();
}

bool ReconnectingPort::break_condition() const {
  std::shared_lock lock(swap_mutex_);
  return !lost_ && port_->break_condition();
}

std::optional<ModemStatus> ReconnectingPort::modem_status() {
  std::shared_lock lock(swap_mutex_);
  if (lost_) return std::nullopt;
  return port_->modem_status();
}

bool ReconnectingPort::carries_line_control() const {
  std::shared_lock lock(swap_mutex_);
  return port_->carries_line_control();
}

void ReconnectingPort::cancel_read() {
  std::shared_lock lock(swap_mutex_);
  port_->cancel_read();
}

void ReconnectingPort::cancel_write() {
  std::shared_lock lock(swap_mutex_);
  port_->cancel_write();
}

}  // namespace qor
