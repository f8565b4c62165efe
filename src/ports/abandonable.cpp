#include "ports/abandonable.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "sys/interrupt_notice.h"

namespace qor {

namespace {

// 1 KB is under 0.1 s on the line at 115200 baud.
constexpr std::size_t WRITE_PIECE = 1024;

// What an interrupt would say here goes with the exception: the notice is
// gone once the stack has unwound.
[[noreturn]] void give_up() {
  const std::string* notice = InterruptNotice::in_place_here();
  throw Abandoned(notice ? *notice : std::string());
}

}  // namespace

AbandonablePort::AbandonablePort(SerialPort& port, std::stop_token token)
    : ForwardingPort(port), token_(token), wake_reader_(token, CancelRead{&target()}) {}

AbandonablePort::AbandonablePort(std::unique_ptr<SerialPort> port, std::stop_token token)
    : ForwardingPort(std::move(port)), token_(token), wake_reader_(token, CancelRead{&target()}) {}

void AbandonablePort::check() const {
  if (token_.stop_requested()) give_up();
}

// A stop while the port opens cancels it as a read (a connection being made
// gives up); whatever the open then did, the stop wins.
void AbandonablePort::open() {
  check();
  try {
    target().open();
  } catch (const PortError&) {
    check();
    throw;
  }
  check();
}

Bytes AbandonablePort::read(std::size_t max) {
  check();
  Bytes data = target().read(max);
  check();
  return data;
}

void AbandonablePort::write(std::span<const std::uint8_t> data) {
  do {
    check();
    const std::size_t piece = std::min(data.size(), WRITE_PIECE);
    target().write(data.first(piece));
    data = data.subspan(piece);
  } while (!data.empty());
}

void AbandonablePort::flush() {
  check();
  target().flush();
}

void AbandonableEnv::sleep_for(Clock::duration duration) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  woken.wait_for(lock, token_, duration, [] { return false; });
  if (token_.stop_requested()) give_up();
}

}  // namespace qor
