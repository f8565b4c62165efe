/*
 * Runs a TCP server on loopback that plays a scripted Telnet peer for one client at a time. One
 * thread owns the sockets: it polls a wake pipe together with the listener or, once connected, the
 * client. The test's thread queues batches of actions under mutex_, writes a byte to the pipe and
 * blocks on changed_ until its batch is counted in completed_. What the client sends is recorded
 * for the test first and then handed to the script, whose returned bytes go back to the client.
 * ComPortScript is such a script, for option negotiation and COM-PORT requests.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "net/com_port_option.h"
#include "support/loopback_sockets.h"
#include "support/scripted_telnet_server.h"

namespace qor::testing {
namespace {

// How long the test waits for the server's thread to carry out an action,
// and a write for a client that does not read.
constexpr auto ACTION_TIMEOUT = std::chrono::seconds(5);

// Turns a plain function into a script. The function runs on the server's thread, not the test's,
// so whatever it shares with the test needs its own locking.
class ChunkAnswer : public ServerScript {
 public:
  explicit ChunkAnswer(std::function<Bytes(std::span<const std::uint8_t>)> answer)
      : answer_(std::move(answer)) {}
  Bytes on_received(std::span<const std::uint8_t> chunk) override { return answer_(chunk); }

 private:
  std::function<Bytes(std::span<const std::uint8_t>)> answer_;
};

}  // namespace

std::shared_ptr<ServerScript> answer_each_chunk(
    std::function<Bytes(std::span<const std::uint8_t>)> answer) {
  return std::make_shared<ChunkAnswer>(std::move(answer));
}

ScriptedServer::ScriptedServer(std::shared_ptr<ServerScript> script, bool ipv6)
    : script_(std::move(script)), host_(ipv6 ? "::1" : "127.0.0.1") {
  listen_fd_ = listen_on_loopback(ipv6, port_);
  if (::pipe(wake_) != 0) {
    // errno is saved first because close() may overwrite it. The listener is closed by hand, since
    // a constructor that throws gets no destructor call.
    int error = errno;
    ::close(listen_fd_);
    throw std::system_error(error, std::generic_category(), "pipe");
  }
  // run() drains this end until read() fails; on a blocking pipe that last read would hang the
  // thread.
  set_nonblocking(wake_[0]);
  // Started last: run() uses the listener and the pipe at once.
  thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer() {
  {
    std::lock_guard lock(mutex_);
    // Set before the wake byte is written, so the thread finds it when the byte rouses it from
    // poll().
    stopping_ = true;
  }
  const char wake = 0;
  while (::write(wake_[1], &wake, 1) < 0 && errno == EINTR) {
  }
  // The join comes before the closes: until then the thread may still poll or write to these
  // descriptors. After it client_ can be read here without a lock.
  thread_.join();
  if (client_ >= 0) ::close(client_);
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::string ScriptedServer::url(const std::string& scheme) const {
  // An IPv6 address needs brackets in a URL to keep its colons apart from the port's: ::1 with
  // port 4000 gives [::1]:4000.
  const std::string host = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
  return scheme + "://" + host + ":" + std::to_string(port_);
}

void ScriptedServer::send(const Bytes& bytes, std::vector<std::size_t> split_at,
                          std::chrono::milliseconds pause) {
  // The offsets count from the start of `bytes`, in any order. Ten bytes split at {7, 3} go out as
  // 3, 4 and 3 bytes with a pause after the first two. The whole batch, pauses included, has to
  // fit in ACTION_TIMEOUT.
  std::sort(split_at.begin(), split_at.end());
  std::vector<Action> actions;
  std::span<const std::uint8_t> rest(bytes);
  std::size_t taken = 0;
  for (std::size_t at : split_at) {
    // Both terms are clamped, so an offset past the end takes just what is left, and a repeated
    // one gives an empty piece, which adds a pause but sends nothing.
    const std::size_t piece = std::min(at, bytes.size()) - std::min(taken, at);
    actions.push_back({Action::Kind::send,
                       Bytes(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(piece))});
    actions.push_back({Action::Kind::pause, {}, pause});
    rest = rest.subspan(piece);
    taken += piece;
  }
  actions.push_back({Action::Kind::send, Bytes(rest.begin(), rest.end())});
  act(std::move(actions));
}

void ScriptedServer::close() { act({{Action::Kind::close, {}}}); }
void ScriptedServer::reset() { act({{Action::Kind::reset, {}}}); }

void ScriptedServer::act(std::vector<Action> actions) {
  std::unique_lock lock(mutex_);
  pending_.push_back(std::move(actions));
  // The ticket is drawn under the same lock as the push, so tickets follow the order of the
  // batches and completed_ >= mine means this batch is done.
  const std::uint64_t mine = ++requested_;
  const char wake = 1;
  while (::write(wake_[1], &wake, 1) < 0 && errno == EINTR) {
  }
  // Waiting releases mutex_, which the thread needs to fetch the batch. After a timeout the batch
  // is not withdrawn and may still be carried out.
  if (!changed_.wait_for(lock, ACTION_TIMEOUT, [&] { return completed_ >= mine; }))
    throw std::runtime_error("the scripted server did not carry out an action in time");
  // failure_ describes the batch finished last, which is this one as long as calls from several
  // threads do not overlap.
  if (!failure_.empty()) throw std::runtime_error(failure_);
}

int ScriptedServer::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool ScriptedServer::connected() const {
  std::lock_guard lock(mutex_);
  return connected_;
}

bool ScriptedServer::wait_for_connections(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return connections_ >= count; });
}

bool ScriptedServer::wait_for_disconnect(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return !connected_; });
}

std::vector<ReceivedChunk> ScriptedServer::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

// The caller holds mutex_. A negative number means the latest connection; before the first one it
// becomes -1, which matches no chunk, and the result is empty.
Bytes ScriptedServer::joined(int connection) const {
  if (connection < 0) connection = connections_ - 1;
  Bytes bytes;
  for (auto& chunk : received_)
    if (chunk.connection == connection)
      bytes.insert(bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
  return bytes;
}

Bytes ScriptedServer::received_bytes(int connection) const {
  std::lock_guard lock(mutex_);
  return joined(connection);
}

bool ScriptedServer::wait_for_received(const std::function<bool(const Bytes&)>& done,
                                       std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // `done` sees all bytes of the latest connection anew after each change, so it can match text
  // that arrived in pieces. It runs with mutex_ held and must not call this object's locking
  // methods.
  return changed_.wait_for(lock, timeout, [&] { return done(joined(-1)); });
}

void ScriptedServer::write_all(std::span<const std::uint8_t> bytes) {
  // One deadline covers the whole span; partial progress does not extend it. Meanwhile the thread
  // reads nothing from the client.
  const auto deadline = std::chrono::steady_clock::now() + ACTION_TIMEOUT;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would by
    // default end the test program.
    ssize_t n = ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "sending to the client");
    // Rounded up, so that a remaining 0.4 ms still waits 1 ms instead of counting as expired.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw std::runtime_error("the client took nothing for too long");
    pollfd fd{client_, POLLOUT, 0};
    ::poll(&fd, 1, static_cast<int>(left.count()));
  }
}

void ScriptedServer::drop_client(bool reset) {
  if (client_ < 0) return;
  if (reset)
    close_with_reset(client_);
  else
    ::close(client_);
  // With client_ at -1 the next round of run() polls the listener again, so a new client can be
  // accepted.
  client_ = -1;
  std::lock_guard lock(mutex_);
  connected_ = false;
  changed_.notify_all();
}

void ScriptedServer::perform(const Action& action) {
  // run() catches this and act() throws it in the test. A client's connect can succeed before the
  // server accepts it, so wait for the connection before sending. Actions that follow a close in
  // the same batch end here too.
  if (client_ < 0) throw std::runtime_error("the scripted server has no client");
  switch (action.kind) {
    case Action::Kind::send:
      write_all(action.bytes);
      break;
    case Action::Kind::pause:
      std::this_thread::sleep_for(action.pause);
      break;
    case Action::Kind::close:
      drop_client(false);
      break;
    case Action::Kind::reset:
      drop_client(true);
      break;
  }
}

void ScriptedServer::run() {
  for (;;) {
    // While a client is connected the listener is not polled, so a second client waits in the
    // backlog until the first is gone.
    pollfd fds[2] = {{wake_[0], POLLIN, 0}, {client_ >= 0 ? client_ : listen_fd_, POLLIN, 0}};
    if (::poll(fds, 2, 1000) < 0 && errno != EINTR) return;

    if (fds[0].revents) {
      char drained[64];
      // Drained before pending_ is taken: a batch queued after the drain leaves its byte in the
      // pipe and wakes the next poll, so none is overlooked.
      while (::read(wake_[0], drained, sizeof drained) > 0) {
      }
      std::deque<std::vector<Action>> batches;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        // Taken out in one swap so that the actions, pauses among them, run without mutex_ and the
        // test can still read the state.
        batches.swap(pending_);
      }
      for (auto& batch : batches) {
        std::string failure;
        try {
          for (auto& action : batch) perform(action);
        } catch (const std::exception& error) {
          failure = error.what();
        }
        std::lock_guard lock(mutex_);
        // A failed action skips the rest of its batch, yet the batch counts as completed, so act()
        // reports the reason at once instead of timing out. Success clears an earlier failure.
        failure_ = failure;
        ++completed_;
        changed_.notify_all();
      }
      // The batch may have closed client_, so fds[1] is stale and has to be polled afresh.
      continue;
    }
    if (!fds[1].revents) continue;

    if (client_ < 0) {
      client_ = ::accept(listen_fd_, nullptr, nullptr);
      if (client_ < 0) continue;
      ::fcntl(client_, F_SETFD, FD_CLOEXEC);
      set_nonblocking(client_);
      {
        std::lock_guard lock(mutex_);
        // Counted before the greeting is written, so wait_for_connections() can return before the
        // client has received it.
        ++connections_;
        connected_ = true;
        changed_.notify_all();
      }
      if (script_) {
        try {
          write_all(script_->on_connect());
        } catch (const std::exception&) {
          drop_client(false);
        }
      }
      continue;
    }

    std::uint8_t buffer[4096];
    ssize_t n = ::read(client_, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    // 0 is the client's orderly end, a negative result an error such as a reset; both count as a
    // disconnect.
    if (n <= 0) {
      drop_client(false);
      continue;
    }
    const Bytes chunk(buffer, buffer + n);
    {
      std::lock_guard lock(mutex_);
      // Recorded before the script answers, so a test can see the bytes before the reply is sent.
      // A chunk is what one read returned, at most 4096 bytes, not a whole message.
      received_.push_back({connections_ - 1, std::chrono::steady_clock::now(), chunk});
      changed_.notify_all();
    }
    if (script_) {
      try {
        write_all(script_->on_received(chunk));
      } catch (const std::exception&) {
        drop_client(false);
      }
    }
  }
}

Bytes ComPortScript::default_greeting() {
  Bytes bytes;
  for (auto [verb, option] : {std::pair{telnet::DO, telnet::COM_PORT_OPTION},
                              {telnet::WILL, telnet::BINARY},
                              {telnet::DO, telnet::BINARY},
                              {telnet::WILL, telnet::SUPPRESS_GO_AHEAD},
                              {telnet::DO, telnet::SUPPRESS_GO_AHEAD}}) {
    Bytes one = telnet_option(verb, option);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}

Bytes ComPortScript::on_connect() {
  // Each connection starts afresh, with no half-read command or agreed option left from the client
  // before.
  reader_ = TelnetReader();
  his_.clear();
  ours_.clear();
  // What the greeting asks for counts as asked: the client's agreement
  // needs no answer.
  for (const TelnetCommand& command : parse_telnet(greeting).commands) {
    if (command.kind == TelnetCommand::Kind::do_) his_[command.option] = true;
    if (command.kind == TelnetCommand::Kind::will) ours_[command.option] = true;
  }
  return greeting;
}

// Answers a request to switch an agreed option only when it changes the recorded state, so the two
// sides do not acknowledge each other forever. After a greeting with DO for an option, the
// client's WILL gets no reply, and a later WONT gets one DONT. Options in the greeting must also
// be in `agreed`, or the client's WILL is refused.
Bytes ComPortScript::negotiate(const TelnetCommand& command) {
  const bool agree = std::find(agreed.begin(), agreed.end(), command.option) != agreed.end();
  using Kind = TelnetCommand::Kind;
  switch (command.kind) {
    case Kind::will:  // he will: answer DO, or DONT when refused
      if (agree && !his_[command.option]) {
        his_[command.option] = true;
        return telnet_option(telnet::DO, command.option);
      }
      if (!agree) return telnet_option(telnet::DONT, command.option);
      return {};
    case Kind::wont:
      if (his_[command.option]) {
        his_[command.option] = false;
        return telnet_option(telnet::DONT, command.option);
      }
      return {};
    case Kind::do_:
      if (agree && !ours_[command.option]) {
        ours_[command.option] = true;
        return telnet_option(telnet::WILL, command.option);
      }
      if (!agree) return telnet_option(telnet::WONT, command.option);
      return {};
    case Kind::dont:
      if (ours_[command.option]) {
        ours_[command.option] = false;
        return telnet_option(telnet::WONT, command.option);
      }
      return {};
    case Kind::subnegotiation:
      break;
  }
  if (command.option != telnet::COM_PORT_OPTION || command.payload.empty()) return {};
  const std::uint8_t code = command.payload[0];
  const Bytes value(command.payload.begin() + 1, command.payload.end());
  std::optional<Bytes> reply = answer(code, value);
  // No value leaves the request unanswered, while an empty one still sends the reply code alone.
  // The offset turns request 1 into reply 101, as RFC 2217 numbers them.
  if (!reply) return {};
  Bytes payload{static_cast<std::uint8_t>(code + com_port::SERVER_OFFSET)};
  payload.insert(payload.end(), reply->begin(), reply->end());
  return telnet_subnegotiation(telnet::COM_PORT_OPTION, payload);
}

Bytes ComPortScript::on_received(std::span<const std::uint8_t> chunk) {
  Bytes data;
  std::vector<TelnetCommand> commands;
  reader_.read(chunk, data, commands);
  // Replies to commands go out ahead of the answer to data, even where the data came first in the
  // chunk.
  Bytes out;
  for (const TelnetCommand& command : commands) {
    Bytes reply = negotiate(command);
    out.insert(out.end(), reply.begin(), reply.end());
  }
  if (data_answer && !data.empty()) {
    Bytes reply = telnet_data(data_answer(data));
    out.insert(out.end(), reply.begin(), reply.end());
  }
  return out;
}

TelnetParts parse_telnet(std::span<const std::uint8_t> bytes) {
  TelnetParts parts;
  TelnetReader().read(bytes, parts.data, parts.commands);
  return parts;
}

}  // namespace qor::testing
