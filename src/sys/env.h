// The run's environment: everything a run takes from the system besides its
// arguments. The serial port factory, the three standard streams and whether
// each is a terminal, the clock and sleeping. A run gets one Env and hands it
// to the steps that need it, so a test can run the whole sequence in-process
// against a fake port and a fake clock.
//
// system_env() is the real one; tests derive their own. Its streams belong to
// the main thread; making ports, reading the clock and sleeping share nothing,
// so the boards of a run on several boards use them from threads of their own.
#pragma once

#include <chrono>
#include <cstdio>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/status_line.h"
#include "port/serial_port.h"
#include "sys/settings_places.h"

namespace qor {

enum class StdStream { input, output, error };

// A call added here is forwarded in ForwardingEnv (sys/forwarding_env.h)
// too, which every Env that stands for another derives from; one with a
// default here would otherwise give that default instead of the other's.
class Env {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~Env() = default;

  // Creates a device port for `name` (a path) without opening it.
  virtual std::unique_ptr<SerialPort> make_port(std::string name, LineSettings settings) = 0;
  // What the run puts around each port it opens, of whatever kind (a device
  // from make_port(), a port on another machine): every port comes through
  // here once, from make_port() of ports/open_port.h. By default the port as
  // it is.
  virtual std::unique_ptr<SerialPort> decorate_port(std::unique_ptr<SerialPort> port) {
    return port;
  }

  virtual std::istream& in() = 0;
  virtual std::ostream& out() = 0;
  virtual std::ostream& err() = 0;
  virtual bool is_terminal(StdStream stream) = 0;
  // One write of `text` to standard output, after what out() holds: the
  // count of its first bytes that went out (all of them, but for a system
  // that took part), 0 on failure, which leaves out() failed. The system's
  // is one write call, so that a text of up to 4096 bytes goes into a pipe
  // whole, never with another writer's bytes inside.
  virtual std::size_t write_out_once(std::string_view text) {
    out().write(text.data(), static_cast<std::streamsize>(text.size()));
    out().flush();
    return out() ? text.size() : 0;
  }
  // The line an upload's progress is shown on when someone else draws it (a
  // board's line in a run on several boards); nullptr: the upload draws its
  // own line on standard error, when that is a terminal.
  virtual StatusLine* status_line() { return nullptr; }

  virtual Clock::time_point now() = 0;
  virtual void sleep_for(Clock::duration duration) = 0;
  // Where the settings files are looked for; by default nowhere, so that a
  // run in a test never reads the files of the user who runs it.
  virtual SettingsPlaces settings_places() { return {}; }

  void sleep_until(Clock::time_point when) {
    const auto left = when - now();
    if (left > Clock::duration::zero()) sleep_for(left);
  }
};

// The system: make_serial_port(), std::cin/cout/cerr, the steady clock, the
// settings' places of system_settings_places().
Env& system_env();

// Opens the null device on each of the three standard streams that the
// program was started without (`<&-`, `>&-`, `2>&-`; on Windows a handle
// that is missing), so that no port or file the run opens later takes its
// place and gets the terminal's keys, the board's text or the messages.
// Called first thing in main(), before anything is opened; a stream that
// cannot be opened is left as it was. Defined per platform with the other
// standard stream functions.
void open_missing_standard_streams();

// A write to a pipe whose reader has gone (`--json | head -n 3`) fails with
// EPIPE instead of ending the program by SIGPIPE on the spot, in the middle
// of whatever the board was doing: the run goes on to its end, what it
// writes there lost, and then says that writing to standard output failed
// (status 1). Called first thing in main(); nothing to do on Windows, where
// a failed write sends no signal.
void ignore_broken_pipes();
// Puts SIGPIPE back as ignore_broken_pipes() found it, for the terminal at a
// console: there a reader that goes away ends the program by the signal, the
// console given back on the way.
void obey_broken_pipes();

// One write call of `text` to the program's standard output, after what
// the C stream holds: the count written, 0 on failure (on Windows, through
// the C stream, which keeps its line ends).
std::size_t write_standard_output_once(std::string_view text);

// Whether the program's own standard stream is a terminal; defined per
// platform (std_streams_posix.cpp, std_streams_win32.cpp).
bool std_stream_is_terminal(StdStream stream);

// Whether the program's own standard stream is a terminal that moves the
// cursor on escape codes (ESC [ A, ESC [ K). A Windows console is switched
// to take them first; false when it cannot be, or the stream is no terminal.
bool std_stream_takes_escapes(StdStream stream);

// How many lines the terminal of the program's own standard stream shows
// now, or nothing when it is no terminal or does not say.
std::optional<std::size_t> std_stream_rows(StdStream stream);

// The program's standard output as a C stream that passes bytes unchanged
// (on Windows switched to binary mode first), for data rather than text.
std::FILE* binary_standard_output();

// Whether `path` names the file the program's standard output goes to
// (/dev/stdout, or the file it was redirected to). Always false on Windows.
bool is_standard_output(const std::string& path);

}  // namespace qor
