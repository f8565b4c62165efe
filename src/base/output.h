// The uploader's standard output, with the pending-space rule.
//
// Most messages are whole lines. A continued item (the CPU type of the
// identification, the token echo at -vv) does not end its line; the next
// message, continued or not, is then preceded by one space. Ending a line
// clears the pending space, and finish() writes a line end in place of one
// still pending. Text the terminal writes later takes no part: it calls
// drop_pending() first.
//
// Every call flushes, so that standard output and standard error keep their
// order when both go to one place.
//
// The run's events (--json, base/run_event.h) go with its messages: a step
// hands them to event(), which passes them to the sink set for the run, if
// any. wants_events() tells whether building one is worth it.
#pragma once

#include <ostream>
#include <string_view>

#include "base/run_event.h"

namespace qor {

class Output {
 public:
  explicit Output(std::ostream& stream) : stream_(stream) {}

  // A whole message: the pending space, the text, a line end.
  void line(std::string_view text = {});
  // A continued item: the pending space, the text; a space is then pending.
  void item(std::string_view text);
  // Text outside the rule (a prompt): written as it is, pending space kept.
  void raw(std::string_view text);
  // Forgets a pending space without writing it.
  void drop_pending() { pending_space_ = false; }
  // At the end of a run: a line end in place of a pending space.
  void finish();

  void set_events(EventSink* sink) { events_ = sink; }
  bool wants_events() const { return events_ != nullptr; }
  void event(const RunEvent& event) {
    if (events_) events_->emit(event);
  }

  bool space_pending() const { return pending_space_; }
  std::ostream& stream() { return stream_; }

 private:
  void write_pending();

  std::ostream& stream_;
  bool pending_space_ = false;
  EventSink* events_ = nullptr;
};

}  // namespace qor
