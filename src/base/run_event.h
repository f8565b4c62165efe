// Events of a run for programs that read its output (--json): each is a name
// and named fields in a fixed order, those of its entry in the catalog
// (base/event_catalog.h), whose names the steps build it from. The steps
// that print the human messages also hand an event to the Output's sink
// (base/output.h); without a sink nothing is built beyond the call.
//
// A field's value is nothing (null), a truth value, a whole number, a
// decimal number, a text (any bytes: the sink writes it as valid UTF-8) or
// named fields of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/event_catalog.h"

namespace qor {

struct EventField;

using EventFields = std::vector<EventField>;

using EventValue =
    std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, EventFields>;

struct EventField {
  std::string name;
  EventValue value;
};

struct RunEvent {
  explicit RunEvent(std::string_view event_name) : name(event_name) {}

  std::string name;  // the "event" field
  EventFields fields;

  // Adds a field; the calls chain.
  RunEvent& add(std::string field, EventValue value) {
    fields.push_back({std::move(field), std::move(value)});
    return *this;
  }
  RunEvent& add(std::string field, const char* text) {
    return add(std::move(field), EventValue(std::string(text)));
  }
  template <class Whole>
    requires(std::is_integral_v<Whole> && !std::is_same_v<Whole, bool>)
  RunEvent& add(std::string field, Whole value) {
    return add(std::move(field), EventValue(static_cast<std::int64_t>(value)));
  }
  // The same with a field of the event's catalog entry.
  template <class Value>
  RunEvent& add(const CatalogField& field, Value&& value) {
    return add(std::string(field.name), std::forward<Value>(value));
  }
};

// A field of an object (the verify's first fault, the result's error).
inline EventField event_field(const CatalogField& field, EventValue value) {
  return {std::string(field.name), std::move(value)};
}

// A text, or null when it is empty (nothing known).
inline EventValue text_or_null(std::string text) {
  return text.empty() ? EventValue(nullptr) : EventValue(std::move(text));
}

// Where the events go. emit() may be called from the thread of any one run;
// a sink shared by several boards' runs takes care of its own locking.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(const RunEvent& event) = 0;
};

}  // namespace qor
