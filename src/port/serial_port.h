// The serial port as the rest of the program sees it: a small interface over
// the platform's serial device, created for a name, configured, then opened.
//
// A port is owned by the run sequence and borrowed by the bootloader link and
// the terminal. Every failure of the device is reported as a PortError whose
// text says what failed and the system's reason. The interface carries no
// platform types; serial_posix.cpp and serial_win32.cpp each define
// make_serial_port().
//
// Threads: one thread reads while another may write, change the control
// lines or call cancel_read(); nothing else is safe to call concurrently.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace qor {

struct LineSettings {
  long baudrate = 9600;
  int bytesize = 8;
  char parity = 'N';  // 'N', 'E' or 'O'
  int stopbits = 1;
  bool rtscts = false;
  bool xonxoff = false;
  // The states DTR and RTS are set to as soon as the port is open, and kept
  // at close (the system's hang-up on close is switched off for them);
  // nothing: raised at open as the system does, RTS left to the flow control
  // under RTS/CTS.
  std::optional<bool> dtr = std::nullopt;
  std::optional<bool> rts = std::nullopt;
  // How long a read waits for its first byte; an empty read means it passed.
  // A read returns as soon as it has bytes and does not wait for more.
  std::chrono::milliseconds read_timeout{800};
  // How long a write or a drain may go on without the driver taking a byte
  // before it fails as stalled (flow control holding the line for good);
  // zero waits as long as it takes.
  std::chrono::milliseconds write_timeout{0};
  // How long opening a port on another machine may take, the connection and
  // the negotiation together; zero: their own limits. A device ignores it.
  std::chrono::milliseconds open_timeout{0};
};

// What went wrong, so that callers can tell an end from a hiccup:
// - failed: any other failure of the device or the system;
// - gone: the device went away (a pulled USB adapter, a hang-up); nothing
//   more can be done with it;
// - stalled: a write or drain during which the driver took nothing for the
//   write timeout;
// - cancelled: cancel_write() ended the write or drain.
// For stalled and cancelled writes, written() is how many of the bytes the
// driver took; the rest never went out.
class PortError : public std::runtime_error {
 public:
  enum class Kind { failed, gone, stalled, cancelled };

  explicit PortError(const std::string& what, Kind kind = Kind::failed, std::size_t written = 0)
      : std::runtime_error(what), kind_(kind), written_(written) {}

  Kind kind() const { return kind_; }
  bool device_gone() const { return kind_ == Kind::gone; }
  std::size_t written() const { return written_; }

 private:
  Kind kind_;
  std::size_t written_;
};

// The input control lines, when the device can report them.
struct ModemStatus {
  bool cts = false;
  bool dsr = false;
  bool ri = false;
  bool cd = false;
};

// A call added here is forwarded in ForwardingPort (port/forwarding_port.h)
// too, which every port that decorates another derives from.
class SerialPort {
 public:
  virtual ~SerialPort() = default;

  virtual const std::string& name() const = 0;
  virtual const LineSettings& settings() const = 0;

  // Opens the device with the settings given at creation. Throws PortError.
  virtual void open() = 0;
  // Closes the device; closing a closed port does nothing.
  virtual void close() = 0;
  virtual bool is_open() const = 0;

  // Returns up to `max` bytes: all that are waiting, or, when none are, the
  // first bytes to arrive within the read timeout. An empty result means the
  // timeout passed or cancel_read() was called. Throws PortError when the
  // device fails or goes away (a pulled USB adapter, a closed pseudo-terminal).
  virtual Bytes read(std::size_t max) = 0;
  // Number of bytes that can be read at once.
  virtual std::size_t in_waiting() = 0;
  // Writes all bytes, waiting while the driver's buffer is full (flow control
  // can hold it). Throws PortError: stalled when the driver took nothing for
  // the write timeout, cancelled after cancel_write().
  virtual void write(std::span<const std::uint8_t> data) = 0;
  // Waits until written bytes have left; stalled and cancelled as write().
  virtual void flush() = 0;

  // Output lines. A device without modem-control lines (a pseudo-terminal,
  // many virtual ports) accepts the calls and changes nothing.
  virtual void set_dtr(bool active) = 0;
  virtual void set_rts(bool active) = 0;
  virtual void set_break(bool active) = 0;
  virtual bool rts() const = 0;
  virtual bool dtr() const = 0;
  virtual bool break_condition() const = 0;
  // The input lines, or nothing when the device cannot report them.
  virtual std::optional<ModemStatus> modem_status() = 0;
  // Whether DTR, RTS, BREAK and a new baud rate reach the line at all. A raw
  // TCP port's server keeps the line as it sets it: there the calls are
  // accepted and go nowhere, and what offers them says so instead.
  virtual bool carries_line_control() const = 0;

  // Changes the speed of the open line; settings() then gives the new rate.
  // Throws PortError when the device refuses it, and the line keeps its
  // rate. Called by the thread that changes the lines.
  virtual void set_baudrate(long baudrate) = 0;

  // Makes a read blocked in another thread return at once with no bytes. When
  // no read is waiting, the next read returns empty at once instead, so a
  // cancel that races with the start of a read is not lost. Several cancels
  // before a read count as one; the reads after it wait as usual.
  virtual void cancel_read() = 0;
  // The same for a write or drain waiting in another thread: it ends at once
  // with a cancelled PortError, and a cancel while none waits ends the next
  // one (only that one).
  virtual void cancel_write() = 0;
};

// Creates a port for `name` without opening it.
std::unique_ptr<SerialPort> make_serial_port(std::string name, LineSettings settings);

// The name and version of this port layer, for the terminal's help
// (port_layer.cpp, one for every platform).
std::string port_layer_name();
std::optional<std::string> port_layer_version();

}  // namespace qor
