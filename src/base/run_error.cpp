/*
 * Routes the text of a run-ending error to one of two streams.
 */
#include "base/run_error.h"

#include "base/output.h"

namespace qor {

void print_run_error(const RunError& error, Output& out, std::ostream& err) {
  const std::string_view message = error.what();
  if (message.empty()) return;
  if (error.stream() == MessageStream::output) {
    out.line(message);
  } else {
    // Earlier output goes out before the error.
    out.stream().flush();
    err << message << '\n' << std::flush;
  }
}

}  // namespace qor
