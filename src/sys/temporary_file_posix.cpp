// The temporary file on POSIX systems: open(O_EXCL), write(), fsync(),
// close(). The signal handler uses only unlink(), sigaction() and raise(),
// all async-signal-safe.
// The order of the steps and keeping are temporary_file.cpp's.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <system_error>

#include "sys/system_temporary_file.h"

namespace qor {
namespace {

constexpr int REMOVING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t SIGNAL_COUNT = std::size(REMOVING_SIGNALS);

std::string reason(int error) { return std::generic_category().message(error); }

// What the handler needs: the name to remove and what to put back. Written
// before the record becomes the innermost one, never changed while it is.
struct Registration {
  std::string path;
  struct sigaction before[SIGNAL_COUNT] = {};
  bool installed[SIGNAL_COUNT] = {};
  Registration* outer = nullptr;
};

std::atomic<Registration*> g_innermost{nullptr};

void restore_before(const Registration& registration) {
  for (std::size_t i = 0; i < SIGNAL_COUNT; ++i)
    if (registration.installed[i])
      ::sigaction(REMOVING_SIGNALS[i], &registration.before[i], nullptr);
}

extern "C" void remove_on_signal(int signal_number) {
  const int saved_errno = errno;
  if (Registration* innermost = g_innermost.load()) {
    ::unlink(innermost->path.c_str());
    // The signal goes on as it would have without the file: it is blocked
    // while this handler runs and arrives once the handler returns, at the
    // handling in place before (an outer file's, or the default).
    g_innermost.store(innermost->outer);
    restore_before(*innermost);
    ::raise(signal_number);
  }
  errno = saved_errno;
}

class PosixTemporaryFile final : public SystemTemporaryFile {
 public:
  PosixTemporaryFile(int fd, std::string path) : fd_(fd) {
    registration_.path = std::move(path);
    register_for_signals();
  }

  ~PosixTemporaryFile() override {
    if (fd_ >= 0) ::close(fd_);
    if (!kept()) {
      ::unlink(registration_.path.c_str());
      unregister();
    }
  }

  Failure write_some(std::span<const std::uint8_t>& rest) override {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0) return errno == EINTR ? std::nullopt : Failure(reason(errno));
    rest = rest.subspan(static_cast<std::size_t>(n));
    return std::nullopt;
  }

  Failure sync_file() override {
    if (::fsync(fd_) == 0) return std::nullopt;
    return reason(errno);
  }

  Failure close_file() override {
    const bool closed = ::close(fd_) == 0;
    const int close_error = errno;
    fd_ = -1;
    if (closed) return std::nullopt;
    return reason(close_error);
  }

 private:
  void register_for_signals() {
    registration_.outer = g_innermost.load();
    for (std::size_t i = 0; i < SIGNAL_COUNT; ++i) {
      if (::sigaction(REMOVING_SIGNALS[i], nullptr, &registration_.before[i]) != 0 ||
          registration_.before[i].sa_handler == SIG_IGN)
        continue;
      registration_.installed[i] = true;
    }
    g_innermost.store(&registration_);
    struct sigaction action {};
    action.sa_handler = remove_on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < SIGNAL_COUNT; ++i)
      if (registration_.installed[i]) ::sigaction(REMOVING_SIGNALS[i], &action, nullptr);
  }

  // Once: the handler may have done it already, on a signal the program
  // survived (an outer handler that does not end it).
  void unregister() override {
    Registration* expected = &registration_;
    if (g_innermost.compare_exchange_strong(expected, registration_.outer))
      restore_before(registration_);
  }

  int fd_;
  Registration registration_;
};

}  // namespace

std::unique_ptr<TemporaryFile> create_temporary_file(const std::string& path,
                                                     TemporaryFileError& error) {
  // The signals wait while the file is made and registered, so that none
  // can end the program between the two and leave the file behind.
  sigset_t removing, before;
  sigemptyset(&removing);
  for (int signal_number : REMOVING_SIGNALS) sigaddset(&removing, signal_number);
  ::pthread_sigmask(SIG_BLOCK, &removing, &before);
  std::unique_ptr<TemporaryFile> file;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error.name_taken = errno == EEXIST;
    error.reason = reason(errno);
  } else {
    file = std::make_unique<PosixTemporaryFile>(fd, path);
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return file;
}

}  // namespace qor
