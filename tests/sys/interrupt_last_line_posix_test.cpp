// The last line on standard output when SIGINT ends the program, seen from
// outside: each case runs in a forked child whose standard output and
// standard error go to one pipe, raises SIGINT there, and the parent reads
// what came out and how the child ended.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <regex>
#include <string>

#include "support/deadlines.h"
#include "sys/interrupt_last_line.h"
#include "sys/interrupt_notice.h"
#include "sys/interrupt_watch.h"

namespace qor {
namespace {

using namespace std::chrono_literals;

constexpr const char* HEAD = R"({"event":"result","status":"interrupted","seconds":)";
constexpr const char* TAIL = "}\n";
// The start handed to the last line lies this far back ("3723.005" and a
// little more) unless a case says otherwise.
constexpr std::chrono::milliseconds AGO = 3723005ms;
using Start = std::chrono::steady_clock::time_point;

struct Child {
  std::string output;                           // standard output and standard error, as they came
  int status = 0;                               // from waitpid
  std::chrono::steady_clock::duration lived{};  // from before the fork until it ended
};

// Runs `body` in a child and collects what it writes until it ends; a child
// still running at the deadline is killed.
Child run_child(const std::function<void()>& body) {
  int pipe_ends[2];
  EXPECT_EQ(pipe(pipe_ends), 0);
  std::fflush(nullptr);
  const auto forked = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_ends[1], STDOUT_FILENO);
    dup2(pipe_ends[1], STDERR_FILENO);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    body();
    _exit(0);
  }
  close(pipe_ends[1]);
  Child child;
  const auto deadline = std::chrono::steady_clock::now() + testing::TEXT_TIMEOUT;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd readable{pipe_ends[0], POLLIN, 0};
    if (left <= 0ms || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
      ADD_FAILURE() << "the child did not end; so far: " << child.output;
      kill(pid, SIGKILL);
      break;
    }
    char buffer[256];
    const ssize_t n = read(pipe_ends[0], buffer, sizeof buffer);
    if (n <= 0) break;
    child.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_ends[0]);
  EXPECT_EQ(waitpid(pid, &child.status, 0), pid);
  child.lived = std::chrono::steady_clock::now() - forked;
  return child;
}

extern "C" void say_before(int) { [[maybe_unused]] auto n = write(STDOUT_FILENO, "before\n", 7); }

struct Case {
  const char* name;
  std::function<void(Start)> body;
  std::optional<std::string> first;  // what comes before the last line; nothing: no last line
  std::string after;                 // what comes after it
  bool dies = true;                  // by SIGINT; else it ends with status 0
  std::chrono::milliseconds ago = AGO;
};

TEST(InterruptLastLineTest, EndsStandardOutputOnSigint) {
  const Case cases[] = {
      {"alone",
       [](Start start) {
         InterruptLastLine last(HEAD, TAIL, start);
         raise(SIGINT);
       },
       "", ""},
      {"a notice inside says its line first",
       [](Start start) {
         InterruptLastLine last(HEAD, TAIL, start);
         InterruptNotice notice("Upload interrupted");
         raise(SIGINT);
       },
       "Upload interrupted\n", ""},
      {"just begun",
       [](Start start) {
         InterruptLastLine last(HEAD, TAIL, start);
         raise(SIGINT);
       },
       "", "", true, 0ms},
      {"a line begun is ended first",
       [](Start start) {
         InterruptLastLine last(HEAD, TAIL, start);
         [[maybe_unused]] auto n = write(STDOUT_FILENO, R"({"event":"progress")", 19);
         last.line_open(true);
         raise(SIGINT);
       },
       R"({"event":"progress")"
       "\n",
       ""},
      {"a line ended is left as it is",
       [](Start start) {
         InterruptLastLine last(HEAD, TAIL, start);
         last.line_open(true);
         [[maybe_unused]] auto n = write(STDOUT_FILENO, "{}\n", 3);
         last.line_open(false);
         raise(SIGINT);
       },
       "{}\n", ""},
      {"the handler before runs after it, and alone once it ended",
       [](Start start) {
         struct sigaction action {};
         action.sa_handler = say_before;
         sigemptyset(&action.sa_mask);
         sigaction(SIGINT, &action, nullptr);
         {
           InterruptLastLine last(HEAD, TAIL, start);
           raise(SIGINT);
         }
         raise(SIGINT);
       },
       "", "before\nbefore\n", false},
      {"ignored stays ignored",
       [](Start start) {
         signal(SIGINT, SIG_IGN);
         InterruptLastLine last(HEAD, TAIL, start);
         InterruptNotice notice("Upload interrupted");
         raise(SIGINT);
       },
       std::nullopt, "", false},
      {"a line the run claimed is the only one, and the signal waits for its end",
       [](Start start) {
         InterruptLastLine last(HEAD, TAIL, start);
         if (!last.claim()) _exit(4);
         raise(SIGINT);
         [[maybe_unused]] auto n = write(STDOUT_FILENO, "{}\n", 3);
       },
       std::nullopt, "{}\n"},
      {"a watch only notes it",
       [](Start start) {
         InterruptLastLine last(HEAD, TAIL, start);
         {
           InterruptWatch watch;
           raise(SIGINT);
           if (!watch.interrupted()) _exit(3);
         }
       },
       std::nullopt, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Child child = run_child([&] { c.body(std::chrono::steady_clock::now() - c.ago); });
    if (c.dies) {
      EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGINT) << child.status;
    } else {
      EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.status;
    }
    if (!c.first) {
      EXPECT_EQ(child.output, c.after);
      continue;
    }
    const std::string before = *c.first + HEAD;
    const std::string after = TAIL + c.after;
    ASSERT_TRUE(child.output.starts_with(before) && child.output.ends_with(after) &&
                child.output.size() >= before.size() + after.size())
        << child.output;
    const std::string shown =
        child.output.substr(before.size(), child.output.size() - before.size() - after.size());
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(shown, parts, std::regex(R"(([0-9]+)\.([0-9]{3}))"))) << shown;
    // Counted from the start given, which lies `ago` before the child began.
    const auto seconds = std::chrono::seconds(std::stoll(parts[1])) +
                         std::chrono::milliseconds(std::stoll(parts[2]));
    EXPECT_GE(seconds, c.ago) << shown;
    EXPECT_LE(seconds, c.ago + child.lived) << shown;
  }
}

}  // namespace
}  // namespace qor
