// Table-driven exchanges over the fake port: a case scripts what the board
// answers, runs one operation on a QORSerial at a given verbosity, and
// records every write, the standard output and the exit status.
#pragma once

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/output.h"
#include "base/run_error.h"
#include "link/qor_serial.h"
#include "support/fake_port.h"

namespace qor::testing {

struct LinkCase {
  std::string name;
  // What the board sends, chunk by chunk; "" is one read that times out and
  // so ends a reply. After the script every read times out at once.
  std::vector<std::string> board;
  std::function<void(QORSerial&)> operation;
  std::vector<std::string> writes;  // one upper-case hex text per port write
  std::string output;               // standard output after the run ends
  int status = 0;                   // 1 when the operation ended the run
  int verbose = 0;
};

inline void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

struct LinkResult {
  std::vector<std::string> writes;
  std::string output;
  int status = 0;
};

inline LinkResult run_link_case(const LinkCase& c) {
  FakePort port;
  for (const auto& chunk : c.board) {
    if (chunk.empty())
      port.silence();
    else
      port.reply_hex(chunk);
  }
  std::ostringstream text;
  Output out(text);
  QORSerial link(port, c.verbose, out, system_env());
  LinkResult result;
  try {
    c.operation(link);
  } catch (const RunError& error) {
    print_run_error(error, out, text);
    result.status = error.status();
  }
  out.finish();
  result.writes = port.write_tokens();
  result.output = text.str();
  return result;
}

// Checks a case's writes, output and status; use as the body of a TEST_P.
#define EXPECT_LINK_CASE(c)                                \
  do {                                                     \
    const auto result_ = ::qor::testing::run_link_case(c); \
    EXPECT_EQ(result_.writes, (c).writes);                 \
    EXPECT_EQ(result_.output, (c).output);                 \
    EXPECT_EQ(result_.status, (c).status);                 \
  } while (false)

}  // namespace qor::testing
