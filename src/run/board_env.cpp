#include "run/board_env.h"

namespace qor {
namespace {

// The port as the board's run sees it: it owns the port made, counts the
// bytes on its line and gives up on a stop.
class BoardPort final : public ForwardingPort {
 public:
  BoardPort(std::unique_ptr<SerialPort> port, std::stop_token stop, std::size_t& bytes)
      : ForwardingPort(std::make_unique<AbandonablePort>(std::move(port), std::move(stop))),
        bytes_(bytes) {}

  Bytes read(std::size_t max) override {
    Bytes bytes = target().read(max);
    bytes_ += bytes.size();
    return bytes;
  }
  void write(std::span<const std::uint8_t> data) override {
    target().write(data);
    bytes_ += data.size();
  }

 private:
  std::size_t& bytes_;
};

}  // namespace

BoardEnv::BoardEnv(Env& env, std::ostream& out, std::ostream& err, std::stop_token stop,
                   StatusLine* progress)
    : ForwardingEnv(env),
      stoppable_(env, stop),
      out_(out),
      err_(err),
      stop_(std::move(stop)),
      progress_(progress) {}

std::unique_ptr<SerialPort> BoardEnv::decorate_port(std::unique_ptr<SerialPort> port) {
  return std::make_unique<BoardPort>(std::move(port), stop_, bytes_);
}

}  // namespace qor
