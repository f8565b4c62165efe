// An error that ends the run: its message, the stream it belongs on and the
// exit status. The link, the uploads and the checks of the command line raise
// it before anything more is sent to the board; the run (cli/run.cpp) prints
// it in one place and returns the status.
//
// A message goes on the uploader's output as one of its lines (after a
// pending space, see base/output.h) or on standard error as it is, plus a
// line end. An empty message prints nothing: what there was to say is
// already written (the help, the filter listing, a link error the link
// printed as it met it: its text is then kept as reported() for --json).
//
// Every error has a kind (base/failure_kind.h), named where it is raised:
// --strict turns it into the exit status, --json names it. A transient one
// (no acknowledgement, a reply cut short, a verdict or an identification
// that did not come) may be retried (--retries); no other is.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>

#include "base/failure_kind.h"

namespace qor {

enum class MessageStream { output, error };

class RunError : public std::runtime_error {
 public:
  // Every error names its kind; the status without --strict follows it:
  // 2 for usage, else 1 (with_status() for another).
  RunError(std::string message, FailureKind kind, MessageStream stream = MessageStream::output)
      : std::runtime_error(std::move(message)),
        status_(kind == FailureKind::usage ? 2 : 1),
        stream_(stream),
        kind_(kind) {}

  // A failure already printed where it happened: nothing more is printed.
  static RunError reported(std::string text, FailureKind kind, bool transient = false) {
    RunError error("", kind);
    error.reported_ = std::move(text);
    error.transient_ = transient;
    return error;
  }

  int status() const { return status_; }
  MessageStream stream() const { return stream_; }
  FailureKind kind() const { return kind_; }
  bool transient() const { return transient_; }
  // The text that says what failed: the message, or what was printed before.
  std::string text() const { return what()[0] != '\0' ? std::string(what()) : reported_; }

  RunError& with_kind(FailureKind kind) {
    kind_ = kind;
    return *this;
  }
  RunError& with_status(int status) {
    status_ = status;
    return *this;
  }
  RunError& with_transient(bool transient = true) {
    transient_ = transient;
    return *this;
  }

 private:
  int status_;
  MessageStream stream_;
  FailureKind kind_;
  bool transient_ = false;
  std::string reported_;
};

// The message as a line of the uploader's output, then the kind's status.
[[noreturn]] inline void end_run(std::string message, FailureKind kind) {
  throw RunError(std::move(message), kind);
}

class Output;

// Writes the error's message where it belongs: the one place a run does so.
void print_run_error(const RunError& error, Output& out, std::ostream& err);

}  // namespace qor
