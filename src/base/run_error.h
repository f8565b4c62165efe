// An error that ends the run: its message, the stream it belongs on and the
// exit status. The link, the uploads and the checks of the command line raise
// it before anything more is sent to the board; the run (cli/run.cpp) prints
// it in one place and returns the status.
//
// A message goes on the uploader's output as one of its lines (after a
// pending space, see base/output.h) or on standard error as it is, plus a
// line end. An empty message prints nothing: what there was to say is
// already written (the help, the filter listing).
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>

namespace qor {

enum class MessageStream { output, error };

class RunError : public std::runtime_error {
 public:
  explicit RunError(std::string message, int status = 1,
                    MessageStream stream = MessageStream::output)
      : std::runtime_error(std::move(message)), status_(status), stream_(stream) {}

  int status() const { return status_; }
  MessageStream stream() const { return stream_; }

 private:
  int status_;
  MessageStream stream_;
};

// The message as a line of the uploader's output, then status 1.
[[noreturn]] inline void end_run(std::string message) { throw RunError(std::move(message)); }

class Output;

// Writes the error's message where it belongs: the one place a run does so.
void print_run_error(const RunError& error, Output& out, std::ostream& err);

}  // namespace qor
