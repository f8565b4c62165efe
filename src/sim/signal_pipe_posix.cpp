/*
 * The handler writes each signal's number as one byte to a pipe, and take() drains it outside
 * signal context. Both share pipe_fds, so the pipe must exist before the handlers are installed,
 * and the destructor resets them before closing it.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "sim/signal_pipe.h"

namespace qor::sim {
namespace {

int pipe_fds[2] = {-1, -1};
constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGUSR1, SIGUSR2};

void on_signal(int number) {
  // write() may change errno, which the interrupted code may still be about to read.
  int saved = errno;
  unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] ssize_t n = ::write(pipe_fds[1], &byte, 1);
  errno = saved;
}

}  // namespace

SignalPipe::SignalPipe() {
  if (pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe");
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : SIGNALS) sigaction(number, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

SignalPipe::~SignalPipe() {
  for (int number : SIGNALS) signal(number, SIG_DFL);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

int SignalPipe::fd() const { return pipe_fds[0]; }

std::vector<int> SignalPipe::take() {
  std::vector<int> numbers;
  unsigned char buffer[64];
  ssize_t n;
  // The read end is non-blocking, so an empty pipe gives -1 and ends the loop.
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
    numbers.insert(numbers.end(), buffer, buffer + n);
  return numbers;
}

}  // namespace qor::sim
