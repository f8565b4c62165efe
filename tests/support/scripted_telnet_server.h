// A TCP server on loopback that plays the far end of a port on another
// machine, byte by byte, as a test scripts it: for the client tests of
// rfc2217:// and socket:// ports, where a real server cannot show the case
// (a reply withheld or changed, a reset, a 0xFF split across writes).
//
// ScriptedServer listens on a free port of 127.0.0.1 (or ::1) and serves one
// client at a time; the next waits in the listen queue until the one before
// is gone. Every chunk it reads is recorded with the time it arrived and
// the number of its connection (0 for the first). What goes back comes from
// two places: the script (a ServerScript, called in the server's thread on
// each connection and each chunk, whose answer is sent at once), and the
// test's own send(), close() and reset(), carried out in the server's thread
// in the order they were called; each returns once done (or throws
// std::runtime_error after a few seconds, or when no client is connected).
//
// ComPortScript is the script of a serial port server speaking Telnet and
// the COM-PORT-OPTION: it answers negotiations and each COM-PORT-OPTION
// request (IAC SB 44 code value IAC SE) with code + 100 and the value, or
// what the test tells it to answer, or nothing.
//
// Threads: the server runs in a thread of its own from construction to
// destruction (which closes the client and joins it). Every member may be
// called from any thread; a script is called only in the server's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/bytes.h"
#include "net/telnet_stream.h"
#include "support/deadlines.h"

namespace qor::testing {

struct ReceivedChunk {
  int connection;
  std::chrono::steady_clock::time_point at;
  Bytes bytes;
};

// What the server answers by itself. A new object per server: it is told
// of each new connection, so it may keep state for one.
class ServerScript {
 public:
  virtual ~ServerScript() = default;
  // Sent as soon as a client is accepted.
  virtual Bytes on_connect() { return {}; }
  // Sent in answer to a chunk as it was read.
  virtual Bytes on_received(std::span<const std::uint8_t> chunk) = 0;
};

// A script from one function of the chunk (no greeting).
std::shared_ptr<ServerScript> answer_each_chunk(
    std::function<Bytes(std::span<const std::uint8_t>)> answer);

class ScriptedServer {
 public:
  // Without a script it answers nothing by itself. Throws std::system_error
  // when it cannot listen.
  explicit ScriptedServer(std::shared_ptr<ServerScript> script = nullptr, bool ipv6 = false);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  // "127.0.0.1" or "::1".
  const std::string& host() const { return host_; }
  std::uint16_t port() const { return port_; }
  // "rfc2217://127.0.0.1:N", "socket://[::1]:N".
  std::string url(const std::string& scheme) const;

  // Sends the bytes as they are in one write; with split points, in one
  // write per piece, `pause` apart, so that the client reads them apart
  // (loopback delivers a write as one segment).
  void send(const Bytes& bytes, std::vector<std::size_t> split_at = {},
            std::chrono::milliseconds pause = std::chrono::milliseconds(20));
  // Ends the client's connection: an orderly close, or a reset (RST).
  void close();
  void reset();

  // How many clients were accepted so far; whether one is connected now (a
  // client's close is seen when the server reads it).
  int connections() const;
  bool connected() const;
  // Waits until `count` clients were accepted; false when the time ran out.
  bool wait_for_connections(int count, std::chrono::milliseconds timeout = TEXT_TIMEOUT) const;
  // Waits until the current client has gone (closed by either end).
  bool wait_for_disconnect(std::chrono::milliseconds timeout = TEXT_TIMEOUT) const;

  // Every chunk read so far, of all connections, in order.
  std::vector<ReceivedChunk> received() const;
  // The bytes of one connection (-1: the latest) joined.
  Bytes received_bytes(int connection = -1) const;
  // Waits until the bytes of the latest connection satisfy `done`.
  bool wait_for_received(const std::function<bool(const Bytes&)>& done,
                         std::chrono::milliseconds timeout = TEXT_TIMEOUT) const;

 private:
  struct Action {
    enum class Kind { send, pause, close, reset } kind;
    Bytes bytes;
    std::chrono::milliseconds pause{0};
  };
  void run();
  void act(std::vector<Action> actions);
  void perform(const Action& action);
  void write_all(std::span<const std::uint8_t> bytes);
  void drop_client(bool reset);
  Bytes joined(int connection) const;  // with the mutex held

  std::shared_ptr<ServerScript> script_;
  std::string host_;
  std::uint16_t port_ = 0;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  int client_ = -1;  // used by the server's thread only

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<ReceivedChunk> received_;
  int connections_ = 0;
  bool connected_ = false;
  bool stopping_ = false;
  std::deque<std::vector<Action>> pending_;
  std::uint64_t requested_ = 0, completed_ = 0;
  std::string failure_;  // of the last batch of actions
  std::thread thread_;
};

// The server side of Telnet with the COM-PORT-OPTION. On connect it sends
// `greeting` (by default DO COM-PORT-OPTION, WILL and DO BINARY, WILL and
// DO SUPPRESS-GO-AHEAD). It agrees to the options in `agreed` (BINARY,
// SUPPRESS-GO-AHEAD, COM-PORT-OPTION by default) and refuses others,
// answering only a request that changes an option's state, so that it never
// loops with the client; an option it asked for in the greeting counts as
// asked. Each COM-PORT-OPTION request is answered with `answer(code, value)`:
// by default the value itself; nothing when it returns nullopt. Data from
// the client is answered with `data_answer(data)` (nothing by default),
// which goes out with 0xFF doubled. Its fields are set before the server
// that runs it is made: the server's thread reads them.
class ComPortScript : public ServerScript {
 public:
  using Answer = std::function<std::optional<Bytes>(std::uint8_t code, const Bytes& value)>;

  static Bytes default_greeting();

  Bytes greeting = default_greeting();
  std::vector<std::uint8_t> agreed{telnet::BINARY, telnet::SUPPRESS_GO_AHEAD,
                                   telnet::COM_PORT_OPTION};
  Answer answer = [](std::uint8_t, const Bytes& value) { return std::optional<Bytes>(value); };
  std::function<Bytes(const Bytes&)> data_answer;

  Bytes on_connect() override;
  Bytes on_received(std::span<const std::uint8_t> chunk) override;

 private:
  Bytes negotiate(const TelnetCommand& command);

  TelnetReader reader_;
  std::map<std::uint8_t, bool> his_, ours_;  // the option is on, at his side or ours
};

// The data and the commands in what a Telnet peer sent, as TelnetReader
// separates them.
struct TelnetParts {
  Bytes data;
  std::vector<TelnetCommand> commands;
};
TelnetParts parse_telnet(std::span<const std::uint8_t> bytes);

}  // namespace qor::testing
