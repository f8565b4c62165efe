// TODO(port): the termios implementation.
#include "port/serial_port.h"

namespace qor {
namespace {

class PosixSerialPort : public SerialPort {
 public:
  PosixSerialPort(std::string name, LineSettings settings)
      : name_(std::move(name)), settings_(settings) {}
  const std::string& name() const override { return name_; }
  const LineSettings& settings() const override { return settings_; }
  void open() override { throw PortError("not built yet"); }
  void close() override {}
  bool is_open() const override { return false; }
  Bytes read(std::size_t) override { return {}; }
  std::size_t in_waiting() override { return 0; }
  void write(std::span<const std::uint8_t>) override {}
  void flush() override {}
  void set_dtr(bool) override {}
  void set_break(bool) override {}
  bool rts() const override { return false; }
  bool dtr() const override { return false; }
  bool break_condition() const override { return false; }
  std::optional<ModemStatus> modem_status() override { return std::nullopt; }
  void cancel_read() override {}

 private:
  std::string name_;
  LineSettings settings_;
};

}  // namespace

std::unique_ptr<SerialPort> make_serial_port(std::string name, LineSettings settings) {
  return std::make_unique<PosixSerialPort>(std::move(name), settings);
}

std::string port_layer_name() { return "qor-port"; }
std::optional<std::string> port_layer_version() { return QOR_VERSION; }

}  // namespace qor
