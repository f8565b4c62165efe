/*
 * Turns run events into lines of JSON and writes them to the output of the Env. Both sinks build
 * their line with json_line() before JsonLines::write() takes the lock, so only the writing is
 * serialised. BoardEvents adds its board's name and leaves the rest to the shared JsonLines.
 */
#include "report/json_lines.h"

#include <cassert>
#include <nlohmann/json.hpp>

namespace qor {
namespace {

using Json = nlohmann::ordered_json;

// Declared ahead because fields hold values, and a value can hold fields in turn.
Json to_json(const EventValue& value);

Json to_json(const EventFields& fields) {
  Json object = Json::object();
  for (const EventField& field : fields) object[field.name] = to_json(field.value);
  return object;
}

Json to_json(const EventValue& value) {
  return std::visit(
      [](const auto& held) -> Json {
        using Held = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<Held, std::nullptr_t>)
          return nullptr;
        else if constexpr (std::is_same_v<Held, EventFields>)
          return to_json(held);
        else
          return held;
      },
      value);
}

}  // namespace

std::string json_line(const RunEvent& event, const std::string& board) {
  Json object = Json::object();
  object[events::EVENT] = event.name;
  if (!board.empty()) object[events::BOARD] = board;
  for (const EventField& field : event.fields) object[field.name] = to_json(field.value);
  // Bytes that are not UTF-8 become U+FFFD instead of an exception.
  return object.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
}

void JsonLines::emit(const RunEvent& event) {
  // An event is built as its catalog entry has it (base/event_catalog.h).
  assert(catalog_fault(event).empty());
  write(json_line(event));
}

void BoardEvents::emit(const RunEvent& event) {
  assert(catalog_fault(event).empty());
  lines_.write(json_line(event, board_));
}

void JsonLines::write(const std::string& line) {
  const std::lock_guard hold(lock_);
  std::string_view rest = line;
  while (!rest.empty()) {
    // Told before the write, so that an interrupt during it already knows: for a 5000-byte line at
    // once, for a 300-byte line only when an earlier write took, say, 100 bytes.
    if (tell_ && (rest.size() < line.size() || line.size() > WHOLE_LINE)) tell_(true);
    const std::size_t written = env_.write_out_once(rest);
    // Trying again could loop forever with the lock held.
    if (written == 0) break;  // out() says so at the end of the run
    rest.remove_prefix(written);
  }
  if (tell_) tell_(false);
}

}  // namespace qor
