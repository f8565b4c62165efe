/*
 * Talks to a port through one descriptor that the constructor opens and puts in raw mode. write()
 * repeats until the last byte is accepted, and read_reply() collects input until poll() reports a
 * silent line, so a reply's end is judged by time and not by content. close() may be called early,
 * since the destructor's second call finds the descriptor already at -1.
 */
#include "support/raw_serial_client.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace qor::testing {

RawSerialClient::RawSerialClient(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + path);
  termios tio{};
  ::tcgetattr(fd_, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd_, TCSANOW, &tio);
}

RawSerialClient::~RawSerialClient() { close(); }

void RawSerialClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void RawSerialClient::write(const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) throw std::system_error(errno, std::generic_category(), "write");
    done += static_cast<std::size_t>(n);
  }
}

Bytes RawSerialClient::read_reply(std::chrono::milliseconds silence) {
  Bytes reply;
  for (;;) {
    // The silence limit starts anew for each chunk: with 300 ms, bytes arriving 200 ms apart still
    // make one reply.
    pollfd fd{fd_, POLLIN, 0};
    int ready = ::poll(&fd, 1, static_cast<int>(silence.count()));
    if (ready == 0) return reply;
    if (ready < 0) {
      if (errno == EINTR) continue;
      hung_up_ = true;
      return reply;
    }
    std::uint8_t buffer[4096];
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) {
      hung_up_ = true;
      return reply;
    }
    reply.insert(reply.end(), buffer, buffer + n);
  }
}

}  // namespace qor::testing
