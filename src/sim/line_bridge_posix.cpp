/*
 * Accepts clients on a Unix stream socket, turns the line of text each one sends into a call of a
 * handler, and sends back the levels the handler returns. Clients are served one after another on
 * the caller's thread until accept4 fails, and the handler runs before the answer is built, so the
 * answer shows the levels it left. A request that is cut short or not understood gets no answer,
 * just a closed connection.
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "sim/line_bridge.h"

namespace qor::sim {
namespace {

// A client writes its request as soon as it is connected; one that does not
// within this time is dropped.
constexpr int REQUEST_WAIT_MS = 1000;

// False for a request the bridge does not know; `request` stays empty for GET.
bool parse_request(const std::string& text, std::optional<LineRequest>& parsed) {
  if (text == "GET") return true;
  const auto space = text.find(' ');
  if (space == std::string::npos) return false;
  const std::string name = text.substr(0, space);
  const std::string level = text.substr(space + 1);
  // The text is split at the first space and the rest is compared whole, so "DTR  1" with two
  // spaces gives the level " 1" and is refused.
  if (level != "0" && level != "1") return false;
  LineRequest request;
  request.active = level == "1";
  if (name == "DTR")
    request.line = LineRequest::Line::dtr;
  else if (name == "RTS")
    request.line = LineRequest::Line::rts;
  else if (name == "BREAK")
    request.line = LineRequest::Line::brk;
  else
    return false;
  parsed = request;
  return true;
}

void serve_client(int client,
                  const std::function<LineLevels(const std::optional<LineRequest>&)>& handle) {
  timeval wait{0, REQUEST_WAIT_MS * 1000};
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string text;
  char c = 0;
  while (text.size() < 64 && ::read(client, &c, 1) == 1 && c != '\n') text += c;
  // The loop stops at 64 characters without reading on, so a request can have at most 63 before
  // its newline. A stream that ends early also leaves something other than a newline in c.
  if (c != '\n') return;
  std::optional<LineRequest> request;
  if (!parse_request(text, request)) return;
  const LineLevels levels = handle(request);
  std::string answer;
  answer += levels.dtr ? '1' : '0';
  answer += ' ';
  answer += levels.rts ? '1' : '0';
  answer += ' ';
  answer += levels.brk ? '1' : '0';
  answer += '\n';
  (void)!::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
}

}  // namespace

LineBridge::LineBridge(std::string path) : path_(std::move(path)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path_.size() >= sizeof address.sun_path)
    throw std::system_error(ENAMETOOLONG, std::generic_category(), "line bridge " + path_);
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "line bridge socket");
  ::unlink(path_.c_str());
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd_, 16) != 0) {
    // Closing may change errno, so it is saved first. The descriptor is closed by hand because the
    // destructor does not run when the constructor throws.
    const int error = errno;
    ::close(fd_);
    throw std::system_error(error, std::generic_category(), "cannot listen at " + path_);
  }
}

LineBridge::~LineBridge() {
  ::close(fd_);
  ::unlink(path_.c_str());
}

void LineBridge::serve(const std::function<LineLevels(const std::optional<LineRequest>&)>& handle) {
  for (;;) {
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;  // none waiting (EAGAIN)
    serve_client(client, handle);
    ::close(client);
  }
}

}  // namespace qor::sim
