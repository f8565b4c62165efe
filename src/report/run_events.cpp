/*
 * Builds the events at the two ends of a run from plain values. start_event() and result_event()
 * return a RunEvent for a sink to write, while the interrupted_ pair returns finished JSON text
 * with room for the seconds between. A change to the fields of the result has to be made in both
 * forms.
 */
#include "report/run_events.h"

#include <cmath>

namespace qor {
namespace {

// A value given (even an empty one), or null.
EventValue given_or_null(const std::optional<std::string>& text) {
  return text ? EventValue(*text) : EventValue(nullptr);
}

// The message without the blank lines some messages begin with.
std::string trimmed(std::string text) {
  const auto first = text.find_first_not_of('\n');
  // Empty, or line ends only: substr() would throw on npos.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of('\n');
  // "\n\nError\n" has first 2 and last 6, so 5 characters stay; line ends inside the text are
  // kept.
  return text.substr(first, last - first + 1);
}

}  // namespace

RunEvent start_event(const RunStart& start) {
  return std::move(RunEvent{events::start::name}
                       .add(events::start::schema, EVENT_SCHEMA)
                       .add(events::start::version, QOR_VERSION)
                       .add(events::start::port, given_or_null(start.port))
                       .add(events::start::baudrate, start.baudrate)
                       .add(events::start::mode, given_or_null(start.mode))
                       .add(events::start::file, given_or_null(start.file)));
}

RunEvent result_event(int status, std::chrono::nanoseconds taken,
                      const std::optional<RunFailure>& failure) {
  // Rounded to milliseconds: 1.23449 s becomes 1234.49, then 1234, then 1.234.
  const double seconds = std::round(std::chrono::duration<double>(taken).count() * 1000) / 1000;
  RunEvent event{events::result::name};
  // Taken from the failure, not the status: a refusal can fail with status 0.
  event.add(events::result::ok, !failure)
      .add(events::result::status, status)
      .add(events::result::seconds, seconds);
  if (failure) {
    EventFields error;
    error.push_back(
        event_field(events::result::error_kind, std::string(failure_kind_name(failure->kind))));
    error.push_back(event_field(events::result::error_message, trimmed(failure->text)));
    event.add(events::result::error, std::move(error));
  }
  return event;
}

std::string interrupted_result_head() {
  return R"({"event":"result","ok":false,"status":130,"seconds":)";
}

std::string interrupted_result_tail() {
  // The line end is a literal of its own, since a raw string would keep the backslash.
  return R"(,"error":{"kind":"interrupted","message":"interrupted"}})" "\n";
}

}  // namespace qor
