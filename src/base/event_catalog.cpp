/*
 * Compares a built event with its catalog entry and words the first difference. The entry is
 * looked up by name, then the event's fields and the entry's are walked side by side, recursing
 * into objects. An empty string means no difference, and each level puts its name before a fault
 * from below, as in "verify: first: wrote is of another type".
 */
#include "base/event_catalog.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/run_event.h"

namespace qor {
namespace {

bool is_lower_hex(const std::string& text) {
  // Empty text passes; an odd number of digits or an upper-case digit does not.
  return text.size() % 2 == 0 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool has_type(const EventValue& value, FieldType type) {
  switch (type) {
    case FieldType::text: return std::holds_alternative<std::string>(value);
    case FieldType::hex:
      return std::holds_alternative<std::string>(value) && is_lower_hex(std::get<std::string>(value));
    case FieldType::whole: return std::holds_alternative<std::int64_t>(value);
    case FieldType::number:
      return std::holds_alternative<double>(value) || std::holds_alternative<std::int64_t>(value);
    case FieldType::truth: return std::holds_alternative<bool>(value);
    case FieldType::object: return std::holds_alternative<EventFields>(value);
  }
  return false;
}

std::string fields_fault(const EventFields& fields, std::span<const CatalogField> entries) {
  // The cursor only moves forward, so a repeated or misplaced field finds no match. Absent
  // optional entries are stepped over: a "read" event with "file" but no "hex" skips "hex".
  auto entry = entries.begin();
  for (const EventField& field : fields) {
    while (entry != entries.end() && entry->name != field.name && entry->optional) ++entry;
    if (entry == entries.end() || entry->name != field.name)
      return fmt::format("{} is not the catalog's next field", field.name);
    const bool null = std::holds_alternative<std::nullptr_t>(field.value);
    // has_type() accepts null for no type, so null passes only where the entry is nullable.
    if (!(null && entry->nullable) && !has_type(field.value, entry->type))
      return fmt::format("{} is of another type", field.name);
    // A null object holds no EventFields, and std::get would throw on it.
    if (entry->type == FieldType::object && !null)
      if (std::string inner = fields_fault(std::get<EventFields>(field.value), entry->fields);
          !inner.empty())
        return fmt::format("{}: {}", field.name, inner);
    ++entry;
  }
  for (; entry != entries.end(); ++entry)
    if (!entry->optional) return fmt::format("{} is missing", entry->name);
  return {};
}

}  // namespace

const CatalogEvent* find_catalog_event(std::string_view name) {
  const auto found = std::find_if(EVENT_CATALOG.begin(), EVENT_CATALOG.end(),
                                  [name](const CatalogEvent& entry) { return entry.name == name; });
  return found != EVENT_CATALOG.end() ? &*found : nullptr;
}

std::string catalog_fault(const RunEvent& event) {
  const CatalogEvent* entry = find_catalog_event(event.name);
  if (!entry) return fmt::format("no event {} in the catalog", event.name);
  if (std::string fault = fields_fault(event.fields, entry->fields); !fault.empty())
    return fmt::format("{}: {}", event.name, fault);
  return {};
}

}  // namespace qor
