/*
 * Starts a program in a process group of its own and gathers what it writes until it ends. The
 * constructor builds the argument and environment arrays, forks, and starts a reader thread, which
 * appends to out_ and err_ under mutex_ and signals changed_ to those waiting for a text. wait()
 * polls for the exit until the deadline and joins the reader before it copies the output. waited_
 * and result_ have no lock, so wait(), send_signal() and destruction belong to one thread.
 */
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "support/run_program.h"

extern char** environ;

namespace qor::testing {
namespace {

// Close-on-exec is set as the pipe is made, so a program started by another thread at that moment
// cannot inherit a write end and keep the reader from seeing the end of output.
void make_pipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
}

// A folder that is never there: no user settings file is found under it.
constexpr const char* NO_HOME = "/nonexistent/qor-tests-home";

// The tests' environment without HOME and XDG_CONFIG_HOME, those naming
// NO_HOME, then the test's own variables (each taking the place of one of
// the same name).
std::vector<std::string> program_environment(const std::vector<std::string>& own) {
  std::vector<std::string> variables{fmt::format("HOME={}", NO_HOME),
                                     fmt::format("XDG_CONFIG_HOME={}", NO_HOME)};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    if (!variable.starts_with("HOME=") && !variable.starts_with("XDG_CONFIG_HOME="))
      variables.emplace_back(variable);
  }
  for (const std::string& variable : own) {
    // The name keeps its '=', so "HOME=/x" replaces "HOME=..." but leaves "HOMEPAGE=..." alone.
    // Each entry must contain one: without it the name is empty and matches every variable.
    const std::string name = variable.substr(0, variable.find('=') + 1);
    std::erase_if(variables, [&](const std::string& v) { return v.starts_with(name); });
    variables.push_back(variable);
  }
  return variables;
}

// The variables that put a program under the test bridge for the lines.
std::vector<std::string> bridge_environment(const std::vector<LineBridge>& bridges) {
  if (bridges.empty()) return {};
#ifndef QOR_LINE_BRIDGE_LIBRARY
  throw std::logic_error("the tests were built without QOR_LINE_BRIDGE_LIBRARY");
#else
  // Two boards become "port1=socket1;port2=socket2".
  std::string boards;
  for (const LineBridge& bridge : bridges)
    boards += (boards.empty() ? "" : ";") + bridge.port + "=" + bridge.socket;
  // A program built with AddressSanitizer wants its runtime first of all
  // libraries; the bridge is preloaded before it, and asks nothing of it.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Options already set are kept in front: "a=1" becomes "a=1:verify_asan_link_order=0".
  const std::string asan_options =
      fmt::format("{}{}verify_asan_link_order=0", asan ? asan : "", asan && *asan ? ":" : "");
  return {fmt::format("LD_PRELOAD={}", QOR_LINE_BRIDGE_LIBRARY),
          fmt::format("QOR_LINE_BRIDGE={}", boards), fmt::format("ASAN_OPTIONS={}", asan_options)};
#endif
}

}  // namespace

ProgramProcess::ProgramProcess(std::string path, std::vector<std::string> args,
                               ProgramOptions options)
    : stdout_lines_(options.stdout_lines),
      stdout_held_(options.hold_stdout),
      deadline_(std::chrono::steady_clock::now() + options.timeout) {
  // The arrays point into path, args and variables, which must stay unchanged until the fork. They
  // are built before it because the child of a threaded process may not allocate memory.
  std::vector<char*> argv;
  argv.push_back(path.data());
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The bridge's variables come first, so a test's own variable of the same name wins.
  std::vector<std::string> own = bridge_environment(options.line_bridges);
  own.insert(own.end(), options.environment.begin(), options.environment.end());
  std::vector<std::string> variables = program_environment(own);
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  int out[2], err[2];
  make_pipe(out);
  make_pipe(err);
  int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int in_fd = options.stdin_fd >= 0 ? options.stdin_fd : null_fd;

  pid_ = ::fork();
  if (pid_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid_ == 0) {
    // Only async-signal-safe calls from here on.
    if (options.controlling_terminal) {
      ::setsid();
      ::ioctl(in_fd, TIOCSCTTY, 0);
    } else {
      ::setpgid(0, 0);
    }
    ::dup2(in_fd, 0);
    ::dup2(options.stdout_fd >= 0 ? options.stdout_fd : out[1], 1);
    ::dup2(options.stderr_fd >= 0 ? options.stderr_fd : err[1], 2);
    // Closed only after the dup2 calls, which would otherwise open 0, 1 and 2 again.
    for (int fd : options.closed_fds) ::close(fd);
    if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0)
      _exit(127);
    ::execve(argv[0], argv.data(), envp.data());
    // A program that cannot be executed shows up as exit status 127, not as an exception.
    _exit(127);
  }
  ::close(null_fd);
  ::close(out[1]);
  ::close(err[1]);
  // The parent's write ends are closed by now; while one stayed open, the reader would never see
  // the end of output.
  reader_ = std::thread([this, o = out[0], e = err[0]] { read_output(o, e); });
}

ProgramProcess::~ProgramProcess() {
  // Once wait() has reaped the program, its pid may belong to another process, so nothing is
  // killed then. The pid is signalled besides the group because the child may not have made its
  // group yet.
  if (!waited_) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (reader_.joinable()) reader_.join();
}

void ProgramProcess::read_output(int out_fd, int err_fd) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_count = 2;
  while (open_count > 0) {
    bool held = false;
    {
      std::lock_guard lock(mutex_);
      held = stdout_held_;
    }
    // A held stream is left out of the poll: the program's writes fill it.
    pollfd polled[2] = {fds[0], fds[1]};
    // poll ignores a negative descriptor. The 100 ms limit below lets the loop notice
    // release_stdout(), which does not wake it.
    if (held) polled[0].fd = -1;
    if (::poll(polled, 2, 100) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) fds[i].revents = polled[i].fd < 0 ? 0 : polled[i].revents;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
        continue;
      }
      std::lock_guard lock(mutex_);
      std::string& seen = i == 0 ? out_ : err_;
      seen.append(buffer, static_cast<std::size_t>(n));
      changed_.notify_all();
      // The lines after the last one wanted are never read.
      if (i == 0 && stdout_lines_ > 0 &&
          static_cast<std::size_t>(std::count(seen.begin(), seen.end(), '\n')) >= stdout_lines_) {
        // With two lines wanted, "a\nb\nc" is cut to "a\nb\n". Closing the pipe then makes the
        // program's next write to it fail, as when head exits.
        std::size_t end = 0;
        for (std::size_t line = 0; line < stdout_lines_; ++line) end = seen.find('\n', end) + 1;
        seen.resize(end);
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  std::lock_guard lock(mutex_);
  // Set once both streams are done, so that waits for a text that never came end early.
  output_closed_ = true;
  changed_.notify_all();
}

std::string ProgramProcess::out() const {
  std::lock_guard lock(mutex_);
  return out_;
}

std::string ProgramProcess::err() const {
  std::lock_guard lock(mutex_);
  return err_;
}

// `stream` is out_ or err_ itself, so it is read only with mutex_ held. The whole output so far is
// searched, so a text that came before the call counts. The second search tells a text found from
// output that merely closed.
bool ProgramProcess::wait_for(const std::string& stream, std::string_view text,
                              std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    return stream.find(text) != std::string::npos || output_closed_;
  }) && stream.find(text) != std::string::npos;
}

bool ProgramProcess::wait_for_out(std::string_view text, std::chrono::milliseconds timeout) {
  return wait_for(out_, text, timeout);
}

bool ProgramProcess::wait_for_err(std::string_view text, std::chrono::milliseconds timeout) {
  return wait_for(err_, text, timeout);
}

// A held stream is never read to its end, so the join in wait() or the destructor cannot finish
// until this has been called.
void ProgramProcess::release_stdout() {
  std::lock_guard lock(mutex_);
  stdout_held_ = false;
}

void ProgramProcess::send_signal(int number) {
  if (!waited_) ::kill(pid_, number);
}

ProgramResult ProgramProcess::wait() {
  if (waited_) return result_;
  int status = 0;
  for (;;) {
    // Polled without blocking so that the deadline, counted from construction, can be checked
    // every 5 ms.
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (std::chrono::steady_clock::now() >= deadline_) {
      result_.timed_out = true;
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  waited_ = true;
  // Output still held by a process the program left behind ends with the group.
  {
    std::unique_lock lock(mutex_);
    // The program has ended, but a child of it may still hold a pipe open; after five seconds the
    // group is killed to close it.
    if (!changed_.wait_for(lock, std::chrono::seconds(5), [&] { return output_closed_; })) {
      lock.unlock();
      ::kill(-pid_, SIGKILL);
    }
  }
  reader_.join();
  // Just one of the two applies: a normal exit leaves signal at 0, and a death by signal leaves
  // status at -1.
  if (WIFEXITED(status)) result_.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  result_.out = out();
  result_.err = err();
  return result_;
}

ProgramResult run_program(const std::string& path, const std::vector<std::string>& args,
                          ProgramOptions options) {
  return ProgramProcess(path, args, options).wait();
}

ProgramResult run_uploader(const std::vector<std::string>& args, ProgramOptions options) {
#ifdef QOR_UPLOADER_PATH
  return run_program(QOR_UPLOADER_PATH, args, options);
#else
  throw std::logic_error("the tests were built without QOR_UPLOADER_PATH");
#endif
}

}  // namespace qor::testing
