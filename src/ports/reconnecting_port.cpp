/*
 * Keeps one port object usable while the device behind it is closed and opened anew.
 * wait_for_return() sets lost_, saves DTR and RTS, closes the target and retries through the
 * factory until it can swap in a fresh port. Meanwhile calls such as write() and dtr() see lost_
 * under the shared lock and drop their work or answer from the saved state.
 */
#include "ports/reconnecting_port.h"

#include <mutex>
#include <thread>

namespace qor {

ReconnectingPort::ReconnectingPort(SerialPort& open_port, Factory factory)
    : ForwardingPort(open_port),
      name_(open_port.name()),
      settings_(open_port.settings()),
      factory_(std::move(factory)) {}

bool ReconnectingPort::wait_for_return(const std::function<bool()>& wanted) {
  {
    std::unique_lock lock(swap_mutex_);
    lost_ = true;
    // The lines are read before close(), while the failed port still holds them. Taking the lock
    // exclusively waits for calls in progress, so a later caller that sees lost_ also sees the
    // saved states.
    dtr_ = target().dtr();
    rts_ = target().rts();
    target().close();
  }
  while (wanted() && !closed_) {
    std::unique_ptr<SerialPort> fresh;
    try {
      LineSettings settings;
      {
        std::lock_guard settings_lock(settings_mutex_);
        // Copied afresh for each try, so a baud rate set while the device is away is used by the
        // next one.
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
    // The slow part, opening, ran without this lock. Swapping the target and clearing lost_ under
    // one hold means no call can find lost_ false with the closed port still in place.
    std::unique_lock lock(swap_mutex_);
    retarget(std::move(fresh));
    lost_ = false;
    return true;
  }
  return false;
}

void ReconnectingPort::close() {
  closed_ = true;
  // Waits for calls holding the shared lock, among them a blocked read(), so cancel the read
  // before closing.
  std::unique_lock lock(swap_mutex_);
  target().close();
}

bool ReconnectingPort::is_open() const {
  std::shared_lock lock(swap_mutex_);
  return !lost_ && target().is_open();
}

Bytes ReconnectingPort::read(std::size_t max) {
  std::shared_lock lock(swap_mutex_);
  return target().read(max);
}

std::size_t ReconnectingPort::in_waiting() {
  std::shared_lock lock(swap_mutex_);
  return lost_ ? 0 : target().in_waiting();
}

void ReconnectingPort::write(std::span<const std::uint8_t> data) {
  std::shared_lock lock(swap_mutex_);
  if (lost_) return;
  try {
    target().write(data);
  } catch (const PortError&) {
    // The reader sees the same failure on its next read and waits for the
    // device; the keys typed meanwhile are lost.
  }
}

void ReconnectingPort::flush() {
  std::shared_lock lock(swap_mutex_);
  if (lost_) return;
  try {
    target().flush();
  } catch (const PortError&) {
  }
}

void ReconnectingPort::set_dtr(bool active) {
  std::shared_lock lock(swap_mutex_);
  if (!lost_) target().set_dtr(active);
}

void ReconnectingPort::set_break(bool active) {
  std::shared_lock lock(swap_mutex_);
  if (!lost_) target().set_break(active);
}

void ReconnectingPort::set_rts(bool active) {
  std::shared_lock lock(swap_mutex_);
  if (!lost_) target().set_rts(active);
}

void ReconnectingPort::set_baudrate(long baudrate) {
  std::shared_lock lock(swap_mutex_);
  // The rate is remembered even when the device is away. If the target refuses it by throwing,
  // settings_ keeps the old rate for the next reopening.
  if (!lost_) target().set_baudrate(baudrate);
  std::lock_guard settings_lock(settings_mutex_);
  settings_.baudrate = baudrate;
}

bool ReconnectingPort::rts() const {
  std::shared_lock lock(swap_mutex_);
  if (lost_) return rts_;
  return target().rts();
}

bool ReconnectingPort::dtr() const {
  std::shared_lock lock(swap_mutex_);
  return lost_ ? dtr_ : target().dtr();
}

bool ReconnectingPort::break_condition() const {
  std::shared_lock lock(swap_mutex_);
  return !lost_ && target().break_condition();
}

std::optional<ModemStatus> ReconnectingPort::modem_status() {
  std::shared_lock lock(swap_mutex_);
  if (lost_) return std::nullopt;
  return target().modem_status();
}

bool ReconnectingPort::carries_line_control() const {
  std::shared_lock lock(swap_mutex_);
  return target().carries_line_control();
}

void ReconnectingPort::cancel_read() {
  // The lock must be shared here: read() holds its own shared lock while it blocks, and an
  // exclusive one would wait for the very read it is meant to end.
  std::shared_lock lock(swap_mutex_);
  target().cancel_read();
}

void ReconnectingPort::cancel_write() {
  std::shared_lock lock(swap_mutex_);
  target().cancel_write();
}

}  // namespace qor
