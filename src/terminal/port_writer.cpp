#include "terminal/port_writer.h"

#include <chrono>

namespace qor {

using namespace std::chrono_literals;

namespace {

// How long stop() lets a write going on end by itself before cancelling it.
constexpr auto FINISH_GRACE = 40ms;

}  // namespace

PortWriter::PortWriter(SerialPort& port, std::function<void()> changed)
    : port_(port), changed_(std::move(changed)), thread_([this] { run(); }) {}

std::optional<std::size_t> PortWriter::send(Bytes bytes, bool drain) {
  if (bytes.empty() && !drain) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (stopping_ || failure_) return std::nullopt;
  blocks_.push_back(Block{std::move(bytes), drain});
  wake_.notify_all();
  return given_++;
}

std::size_t PortWriter::pending() const {
  std::lock_guard lock(mutex_);
  return blocks_.size();
}

std::size_t PortWriter::completed() const {
  std::lock_guard lock(mutex_);
  return completed_;
}

bool PortWriter::wait_until_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return wake_.wait_for(lock, limit, [this] { return blocks_.empty() || failure_.has_value(); });
}

std::optional<std::string> PortWriter::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void PortWriter::stop(bool finish) {
  if (!thread_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    if (finish)
      wake_.wait_for(lock, FINISH_GRACE, [this] { return blocks_.empty() || failure_.has_value(); });
    stopping_ = true;
    wake_.notify_all();
  }
  // A cancel may come just before the write it is meant for begins: it is
  // repeated until the thread is seen to end (a pending cancel ends only the
  // next write, so a spare one is harmless once the terminal is gone).
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (wake_.wait_for(lock, 5ms, [this] { return !busy_ && (blocks_.empty() || stopping_); }) &&
          !busy_)
        break;
    }
    port_.cancel_write();
  }
  thread_.join();
}

void PortWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !blocks_.empty(); });
    if (stopping_) break;
    Block block = std::move(blocks_.front());
    busy_ = true;
    lock.unlock();
    std::optional<std::string> failed;
    std::span<const std::uint8_t> left(block.bytes);
    bool cancelled = false;
    for (;;) {
      try {
        if (!left.empty()) port_.write(left);
        left = {};
        if (block.drain) port_.flush();
        break;
      } catch (const PortError& error) {
        if (error.kind() == PortError::Kind::stalled) {
          // No deadline here: keep waiting for the line, unless leaving.
          left = left.subspan(std::min(error.written(), left.size()));
          std::lock_guard check(mutex_);
          if (!stopping_) continue;
          cancelled = true;
        } else if (error.kind() == PortError::Kind::cancelled) {
          cancelled = true;
        } else {
          failed = error.what();
        }
        break;
      }
    }
    lock.lock();
    busy_ = false;
    if (!blocks_.empty()) blocks_.pop_front();
    if (failed) {
      failure_ = failed;
      blocks_.clear();
    } else if (!cancelled) {
      ++completed_;
    }
    wake_.notify_all();
    lock.unlock();
    if (changed_) changed_();
    lock.lock();
    if (failed || cancelled) break;
  }
  busy_ = false;
  wake_.notify_all();
}

}  // namespace qor
