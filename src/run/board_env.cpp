#include "run/board_env.h"

namespace qor {
namespace {

// The port as the board's run sees it: it owns the port made, counts the
// bytes on its line and gives up on a stop.
class BoardPort final : public SerialPort {
 public:
  BoardPort(std::unique_ptr<SerialPort> port, std::stop_token stop, std::size_t& bytes)
      : port_(std::move(port)), stoppable_(*port_, std::move(stop)), bytes_(bytes) {}

  const std::string& name() const override { return stoppable_.name(); }
  const LineSettings& settings() const override { return stoppable_.settings(); }
  void open() override { stoppable_.open(); }
  void close() override { stoppable_.close(); }
  bool is_open() const override { return stoppable_.is_open(); }
  Bytes read(std::size_t max) override {
    Bytes bytes = stoppable_.read(max);
    bytes_ += bytes.size();
    return bytes;
  }
  std::size_t in_waiting() override { return stoppable_.in_waiting(); }
  void write(std::span<const std::uint8_t> data) override {
    stoppable_.write(data);
    bytes_ += data.size();
  }
  void flush() override { stoppable_.flush(); }
  void set_dtr(bool active) override { stoppable_.set_dtr(active); }
  void set_rts(bool active) override { stoppable_.set_rts(active); }
  void set_baudrate(long baudrate) override { stoppable_.set_baudrate(baudrate); }
  void set_break(bool active) override { stoppable_.set_break(active); }
  bool rts() const override { return stoppable_.rts(); }
  bool dtr() const override { return stoppable_.dtr(); }
  bool break_condition() const override { return stoppable_.break_condition(); }
  std::optional<ModemStatus> modem_status() override { return stoppable_.modem_status(); }
  bool carries_line_control() const override { return stoppable_.carries_line_control(); }
  void cancel_read() override { stoppable_.cancel_read(); }
  void cancel_write() override { stoppable_.cancel_write(); }

 private:
  std::unique_ptr<SerialPort> port_;
  AbandonablePort stoppable_;
  std::size_t& bytes_;
};

}  // namespace

BoardEnv::BoardEnv(Env& env, std::ostream& out, std::ostream& err, std::stop_token stop,
                   StatusLine* progress)
    : env_(env),
      stoppable_(env, stop),
      out_(out),
      err_(err),
      stop_(std::move(stop)),
      progress_(progress) {}

std::unique_ptr<SerialPort> BoardEnv::make_port(std::string name, LineSettings settings) {
  return decorate_port(env_.make_port(std::move(name), settings));
}

std::unique_ptr<SerialPort> BoardEnv::decorate_port(std::unique_ptr<SerialPort> port) {
  return std::make_unique<BoardPort>(std::move(port), stop_, bytes_);
}

}  // namespace qor
