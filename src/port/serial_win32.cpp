// The serial port over Win32 communications devices.
//
// The device is opened for overlapped I/O so that a read blocked in one thread
// can be ended at once from another: the read waits on its I/O event and on a
// cancel event together, and cancels its own pending request when woken by the
// latter. Windows opens a communications device for one handle at a time, so a
// port in use by another program fails to open.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <utility>

#include "base/windows_include.h"
#include "port/serial_port.h"
#include "port/win32_error.h"
#include "port/win32_text.h"

namespace qor {
namespace {

// A driver without modem-control lines (many virtual ports) refuses the calls
// for them; the port then behaves as if they had no effect.
bool unsupported(DWORD code) {
  return code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION ||
         code == ERROR_CALL_NOT_IMPLEMENTED;
}

// "COM3" and "COM12" become "\\.\COM3" and "\\.\COM12": only COM1 to COM9
// open under their bare names. Names already in device form stay.
std::wstring device_path(const std::string& name) {
  if (name.starts_with("\\\\")) return widen(name);
  return widen("\\\\.\\" + name);
}

DWORD to_dword(std::chrono::milliseconds duration) {
  return static_cast<DWORD>(std::clamp<long long>(duration.count(), 1, MAXDWORD - 1));
}

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() { return std::exchange(handle_, nullptr); }
  void reset(HANDLE handle = nullptr) {
    if (valid()) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

HANDLE make_event(bool manual_reset) {
  HANDLE event = CreateEventW(nullptr, manual_reset, FALSE, nullptr);
  if (event == nullptr) throw win32_error("creating a port event", GetLastError());
  return event;
}

// Threads: the reading thread owns read_event_ and the read request; the
// writing thread owns write_event_. cancel_event_ is set from any thread.
class Win32SerialPort : public SerialPort {
 public:
  Win32SerialPort(std::string name, LineSettings settings)
      : name_(std::move(name)), settings_(settings), line_baudrate_(settings.baudrate) {
    read_event_.reset(make_event(true));
    write_event_.reset(make_event(true));
    cancel_event_.reset(make_event(false));
    write_cancel_event_.reset(make_event(false));
  }
  ~Win32SerialPort() override { close(); }

  const std::string& name() const override { return name_; }
  const LineSettings& settings() const override { return settings_; }

  void open() override {
    if (is_open()) return;
    check_settings();
    // The first DCB gives the held line states, so the program never raises
    // a line that is to stay inactive.
    if (settings_.dtr) dtr_ = *settings_.dtr;
    if (settings_.rts) rts_ = *settings_.rts;
    Handle device(CreateFileW(device_path(name_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    if (!device.valid()) throw win32_error(fmt::format("opening {}", name_), GetLastError());
    configure(device.get());
    // Bytes left from before this program opened the port are stale (a
    // running program's output would be taken for the bootloader's reply).
    // Not every driver empties its buffer on open, so it is emptied here.
    PurgeComm(device.get(), PURGE_RXCLEAR | PURGE_RXABORT);
    handle_.reset(device.release());
  }

  void close() override { handle_.reset(); }
  bool is_open() const override { return handle_.valid(); }

  // Waits for one byte, then takes whatever else is waiting: some drivers
  // (wine's among them) hold a larger read until the whole timeout passes.
  // A cancel that came while no read waited ends this read at once and is
  // used up by it (the wait takes the auto-reset event), also by read(0).
  Bytes read(std::size_t max) override {
    require_open();
    if (WaitForSingleObject(cancel_event_.get(), 0) == WAIT_OBJECT_0 || max == 0) return {};
    Bytes data = read_request(1);
    if (data.empty() || max == 1) return data;
    std::size_t more = std::min(in_waiting(), max - 1);
    if (more > 0) {
      Bytes rest = read_request(more);
      data.insert(data.end(), rest.begin(), rest.end());
    }
    return data;
  }

  std::size_t in_waiting() override {
    require_open();
    COMSTAT status{};
    DWORD errors = 0;
    if (!ClearCommError(handle_.get(), &errors, &status))
      throw win32_error("counting waiting bytes failed", GetLastError());
    return status.cbInQue;
  }

  // The request waits on its event and on the write cancel event together;
  // without progress for the write timeout (plus the time the bytes take on
  // the line) it is cancelled and counts as stalled.
  void write(std::span<const std::uint8_t> data) override {
    require_open();
    if (data.empty()) return;
    if (data.size() > MAXDWORD) throw PortError("write failed: too many bytes");
    if (WaitForSingleObject(write_cancel_event_.get(), 0) == WAIT_OBJECT_0)
      throw PortError("write cancelled", PortError::Kind::cancelled);
    OVERLAPPED request{};
    request.hEvent = write_event_.get();
    ResetEvent(request.hEvent);
    DWORD count = 0;
    if (!WriteFile(handle_.get(), data.data(), static_cast<DWORD>(data.size()), &count, &request)) {
      DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING) throw win32_error("write failed", error);
      HANDLE events[] = {request.hEvent, write_cancel_event_.get()};
      const DWORD woke = WaitForMultipleObjects(2, events, FALSE, write_wait(data.size()));
      if (woke != WAIT_OBJECT_0) CancelIoEx(handle_.get(), &request);
      const bool done = GetOverlappedResult(handle_.get(), &request, &count, TRUE);
      if (woke == WAIT_OBJECT_0 + 1)
        throw PortError("write cancelled", PortError::Kind::cancelled, count);
      if (woke != WAIT_OBJECT_0 && count != data.size()) throw stalled("write", count);
      if (!done && GetLastError() != ERROR_OPERATION_ABORTED)
        throw win32_error("write failed", GetLastError());
    }
    if (count != data.size())
      throw PortError(fmt::format("write failed: {} of {} bytes written", count, data.size()));
  }

  // FlushFileBuffers() cannot be bounded or woken: the output queue is
  // watched until it is empty instead.
  void flush() override {
    require_open();
    auto last_progress = std::chrono::steady_clock::now();
    DWORD last_queued = MAXDWORD;
    for (;;) {
      COMSTAT status{};
      DWORD errors = 0;
      if (!ClearCommError(handle_.get(), &errors, &status))
        throw win32_error("waiting for output to drain failed", GetLastError());
      if (status.cbOutQue == 0) return;
      if (status.cbOutQue < last_queued) last_progress = std::chrono::steady_clock::now();
      last_queued = status.cbOutQue;
      if (settings_.write_timeout > std::chrono::milliseconds::zero() &&
          std::chrono::steady_clock::now() - last_progress >= settings_.write_timeout)
        throw stalled("drain", 0);
      if (WaitForSingleObject(write_cancel_event_.get(), 10) == WAIT_OBJECT_0)
        throw PortError("drain cancelled", PortError::Kind::cancelled);
    }
  }

  void set_dtr(bool active) override {
    dtr_ = active;
    if (is_open()) escape(active ? SETDTR : CLRDTR, "setting DTR failed");
  }

  void set_rts(bool active) override {
    rts_ = active;
    if (is_open()) escape(active ? SETRTS : CLRRTS, "setting RTS failed");
  }

  void set_break(bool active) override {
    break_ = active;
    if (is_open()) escape(active ? SETBREAK : CLRBREAK, "setting BREAK failed");
  }

  bool rts() const override { return rts_; }
  bool dtr() const override { return dtr_; }
  bool break_condition() const override { return break_; }

  bool carries_line_control() const override { return true; }
  std::optional<ModemStatus> modem_status() override {
    require_open();
    DWORD lines = 0;
    if (!GetCommModemStatus(handle_.get(), &lines)) {
      skip_unsupported("reading the modem lines failed", GetLastError());
      return std::nullopt;
    }
    return ModemStatus{.cts = (lines & MS_CTS_ON) != 0,
                       .dsr = (lines & MS_DSR_ON) != 0,
                       .ri = (lines & MS_RING_ON) != 0,
                       .cd = (lines & MS_RLSD_ON) != 0};
  }

  // The rest of the state stays: only the rate of the open device changes.
  void set_baudrate(long baudrate) override {
    require_open();
    if (baudrate <= 0 || static_cast<unsigned long>(baudrate) > MAXDWORD)
      throw PortError(fmt::format("invalid baud rate: {}", baudrate));
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_.get(), &dcb))
      throw win32_error(fmt::format("reading the settings of {}", name_), GetLastError());
    dcb.BaudRate = static_cast<DWORD>(baudrate);
    if (!SetCommState(handle_.get(), &dcb))
      throw win32_error(fmt::format("setting the baud rate {} on {}", baudrate, name_),
                        GetLastError());
    settings_.baudrate = baudrate;
    line_baudrate_ = baudrate;
  }

  // A cancel that comes while no read waits ends the next read at once, so a
  // cancel just before a read starts is not lost.
  void cancel_read() override { SetEvent(cancel_event_.get()); }
  void cancel_write() override { SetEvent(write_cancel_event_.get()); }

 private:
  void check_settings() const {
    if (settings_.baudrate <= 0 || static_cast<unsigned long>(settings_.baudrate) > MAXDWORD)
      throw PortError(fmt::format("invalid baud rate: {}", settings_.baudrate));
    if (settings_.bytesize < 5 || settings_.bytesize > 8)
      throw PortError(fmt::format("invalid character size: {}", settings_.bytesize));
    if (settings_.parity != 'N' && settings_.parity != 'E' && settings_.parity != 'O')
      throw PortError(fmt::format("invalid parity: {}", settings_.parity));
    if (settings_.stopbits != 1 && settings_.stopbits != 2)
      throw PortError(fmt::format("invalid stop bits: {}", settings_.stopbits));
  }

  void configure(HANDLE device) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(device, &dcb))
      throw win32_error(fmt::format("reading the settings of {}", name_), GetLastError());
    dcb.BaudRate = static_cast<DWORD>(settings_.baudrate);
    dcb.ByteSize = static_cast<BYTE>(settings_.bytesize);
    dcb.Parity = settings_.parity == 'E'   ? EVENPARITY
                 : settings_.parity == 'O' ? ODDPARITY
                                           : NOPARITY;
    dcb.StopBits = settings_.stopbits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = settings_.parity != 'N';
    dcb.fOutxCtsFlow = settings_.rtscts;
    dcb.fRtsControl = settings_.rtscts ? RTS_CONTROL_HANDSHAKE
                      : rts_           ? RTS_CONTROL_ENABLE
                                       : RTS_CONTROL_DISABLE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fDtrControl = dtr_ ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb.fOutX = settings_.xonxoff;
    dcb.fInX = settings_.xonxoff;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    // Line errors must not stop all further I/O until they are cleared.
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(device, &dcb))
      throw win32_error(fmt::format("applying the line settings to {}", name_), GetLastError());

    // A read returns at once with the bytes waiting, or with the first bytes
    // to arrive, or with none when the read timeout passes. Writes wait.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = to_dword(settings_.read_timeout);
    if (!SetCommTimeouts(device, &timeouts))
      throw win32_error(fmt::format("setting the timeouts of {}", name_), GetLastError());
  }

  // One overlapped read of up to `size` bytes that ends with the read
  // timeout or at cancel_read().
  Bytes read_request(std::size_t size) {
    Bytes data(std::min<std::size_t>(size, MAXDWORD));
    OVERLAPPED request{};
    request.hEvent = read_event_.get();
    ResetEvent(request.hEvent);
    DWORD count = 0;
    if (!ReadFile(handle_.get(), data.data(), static_cast<DWORD>(data.size()), &count, &request)) {
      DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING) throw win32_error("read failed", error);
      // The comm timeouts end the request; the wait's own limit is a backstop
      // for drivers that ignore them.
      HANDLE events[] = {request.hEvent, cancel_event_.get()};
      DWORD woke = WaitForMultipleObjects(2, events, FALSE, to_dword(settings_.read_timeout) + 100);
      if (woke != WAIT_OBJECT_0) CancelIoEx(handle_.get(), &request);
      // Bytes that arrived while cancelling are kept, never dropped.
      if (!GetOverlappedResult(handle_.get(), &request, &count, TRUE)) {
        error = GetLastError();
        if (error != ERROR_OPERATION_ABORTED) throw win32_error("read failed", error);
      }
    }
    data.resize(count);
    return data;
  }

  // How long a write of `size` bytes may wait: the bytes' time on the line
  // at 10 bits a byte, plus the write timeout; without one, for ever.
  DWORD write_wait(std::size_t size) const {
    if (settings_.write_timeout <= std::chrono::milliseconds::zero()) return INFINITE;
    const auto line = std::chrono::milliseconds(static_cast<long long>(size) * 10 * 1000 /
                                                std::max<long>(line_baudrate_, 1));
    return to_dword(settings_.write_timeout + line);
  }

  PortError stalled(std::string_view what, std::size_t written) const {
    return PortError(fmt::format("{} stalled: the line took no data for {} ms", what,
                                 settings_.write_timeout.count()),
                     PortError::Kind::stalled, written);
  }

  void escape(DWORD function, std::string_view context) {
    if (!EscapeCommFunction(handle_.get(), function)) skip_unsupported(context, GetLastError());
  }

  static void skip_unsupported(std::string_view context, DWORD error) {
    if (!unsupported(error)) throw win32_error(context, error);
  }

  void require_open() const {
    if (!is_open()) throw PortError(fmt::format("{} is not open", name_));
  }

  std::string name_;
  LineSettings settings_;
  Handle handle_;
  Handle read_event_;
  Handle write_event_;
  Handle cancel_event_;
  Handle write_cancel_event_;
  std::atomic<bool> dtr_ = true;
  std::atomic<bool> rts_ = true;
  std::atomic<bool> break_ = false;
  // The rate for the writing thread's wait (settings_ belongs to the thread
  // that changes the lines).
  std::atomic<long> line_baudrate_;
};

}  // namespace

std::unique_ptr<SerialPort> make_serial_port(std::string name, LineSettings settings) {
  return std::make_unique<Win32SerialPort>(std::move(name), settings);
}

}  // namespace qor
