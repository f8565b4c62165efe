// Retries of a step that failed transiently (--retries N): the identification,
// one memory record, the whole clear and flash write, one read.
//
// Without retries the step simply runs. With them, the step runs with the
// link's transient failures ending it (QORSerial::passed_over), and a
// transient RunError is met by one line
//   "Retrying {what} (try {n} of {N+1}): {reason}"
// (with ", after a reset pulse" after the try number from the third try on,
// unless -r), a `retry` event, and a recovery: the line is left to fall
// silent, the reset pulse is sent from the third try on (not with -r), and
// the board is synchronised (55 AA, then the sync command, answered 00). A
// recovery that fails counts as a failed try. Any other failure, and a
// transient one after the last try, ends the run as it would have.
#pragma once

#include <string>
#include <utility>

#include "base/run_error.h"
#include "link/qor_serial.h"

namespace qor {

namespace retry_detail {

// Says the retry and recovers the link before try `next` (2 and up); throws
// the RunError of a recovery that failed.
void recover(QORSerial& link, const std::string& what, int next, const RunError& failure);

class Scope {
 public:
  explicit Scope(QORSerial& link) : link_(link) { link_.begin_retried_step(); }
  ~Scope() { link_.end_retried_step(); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  QORSerial& link_;
};

}  // namespace retry_detail

template <class Step>
auto retried(QORSerial& link, const std::string& what, Step&& step) -> decltype(step()) {
  if (link.retries() <= 0) return step();
  int tried = 1;
  RunError failure("", FailureKind::other);  // the last try's, once one failed
  for (;;) {
    try {
      const retry_detail::Scope scope(link);
      if (tried > 1) retry_detail::recover(link, what, tried, failure);
      return step();
    } catch (const RunError& error) {
      if (!error.transient() || tried > link.retries()) throw;
      failure = error;
      ++tried;
    }
  }
}

}  // namespace qor
