// The catalog of the run's events (--json): every event's name and its
// fields in the order they are written, each with its JSON type. The steps
// that emit an event build it from these names (RunEvent::add takes a field
// of the catalog), the manual page's JSON OUTPUT section documents exactly
// these events and fields (a test compares them), and
// catalog_fault() says where an event built differs from its entry.
//
// A new event: its namespace below, its row in EVENT_CATALOG, its entry in
// the manual page; a changed field also raises EVENT_SCHEMA
// (report/run_events.h) when a reader must know.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace qor {

enum class FieldType {
  text,
  hex,     // bytes as lower-case hex text
  whole,   // a whole number
  number,  // a decimal number
  truth,
  object,  // named fields of its own
};

struct CatalogField {
  std::string_view name;
  FieldType type;
  bool nullable = false;  // null when not known
  bool optional = false;  // left out of some events of its kind
  std::span<const CatalogField> fields = {};  // an object's own, in order
};

struct CatalogEvent {
  std::string_view name;                 // the "event" field
  std::span<const CatalogField> fields;  // after "event" (and "board"), in order
};

namespace events {

inline constexpr bool NULLABLE = true;
inline constexpr bool MAY_BE_ABSENT = true;

// The first field of every line, and the one that follows it in a line of
// one of several boards.
inline constexpr std::string_view EVENT = "event";
inline constexpr std::string_view BOARD = "board";

namespace start {
inline constexpr std::string_view name = "start";
inline constexpr CatalogField schema{"schema", FieldType::whole};
inline constexpr CatalogField version{"version", FieldType::text};
inline constexpr CatalogField port{"port", FieldType::text, NULLABLE};
inline constexpr CatalogField baudrate{"baudrate", FieldType::whole};
inline constexpr CatalogField mode{"mode", FieldType::text, NULLABLE};
inline constexpr CatalogField file{"file", FieldType::text, NULLABLE};
inline constexpr std::array fields{schema, version, port, baudrate, mode, file};
}  // namespace start

namespace port {
inline constexpr std::string_view name = "port";
inline constexpr CatalogField path{"path", FieldType::text};
inline constexpr CatalogField vid{"vid", FieldType::hex, NULLABLE};
inline constexpr CatalogField pid{"pid", FieldType::hex, NULLABLE};
inline constexpr CatalogField manufacturer{"manufacturer", FieldType::text, NULLABLE};
inline constexpr CatalogField product{"product", FieldType::text, NULLABLE};
inline constexpr CatalogField serial{"serial", FieldType::text, NULLABLE};
inline constexpr CatalogField alias{"alias", FieldType::text, NULLABLE};
// Where a USB port is plugged in and its interface, when known.
inline constexpr CatalogField usb_path{"usb_path", FieldType::text, false, MAY_BE_ABSENT};
inline constexpr CatalogField interface_number{"interface", FieldType::whole, false,
                                                MAY_BE_ABSENT};
inline constexpr std::array fields{path,   vid,   pid,      manufacturer,    product,
                                   serial, alias, usb_path, interface_number};
}  // namespace port

namespace identify {
inline constexpr std::string_view name = "identify";
inline constexpr CatalogField bootloader{"bootloader", FieldType::text, NULLABLE};
inline constexpr CatalogField cpu{"cpu", FieldType::text, NULLABLE};
inline constexpr CatalogField board_type{"board_type", FieldType::text, NULLABLE};
inline constexpr CatalogField variant{"variant", FieldType::text, NULLABLE};
inline constexpr CatalogField raw{"raw", FieldType::hex};
inline constexpr std::array fields{bootloader, cpu, board_type, variant, raw};
}  // namespace identify

namespace record {
inline constexpr std::string_view name = "record";
inline constexpr CatalogField index{"index", FieldType::whole};
inline constexpr CatalogField address{"address", FieldType::whole};
inline constexpr CatalogField length{"length", FieldType::whole};
inline constexpr std::array fields{index, address, length};
}  // namespace record

namespace progress {
inline constexpr std::string_view name = "progress";
inline constexpr CatalogField done{"done", FieldType::whole};
inline constexpr CatalogField total{"total", FieldType::whole};
inline constexpr std::array fields{done, total};
}  // namespace progress

namespace retry {
inline constexpr std::string_view name = "retry";
inline constexpr CatalogField step{"step", FieldType::text};
inline constexpr CatalogField try_{"try", FieldType::whole};
inline constexpr CatalogField tries{"tries", FieldType::whole};
inline constexpr CatalogField reset{"reset", FieldType::truth};
inline constexpr CatalogField reason{"reason", FieldType::text};
inline constexpr std::array fields{step, try_, tries, reset, reason};
}  // namespace retry

namespace verify {
inline constexpr std::string_view name = "verify";
inline constexpr CatalogField compared{"compared", FieldType::whole};
inline constexpr CatalogField differing{"differing", FieldType::whole};
inline constexpr CatalogField missing{"missing", FieldType::whole};
// The first fault; "read" is null for a byte that never came.
inline constexpr CatalogField first_address{"address", FieldType::whole};
inline constexpr CatalogField first_wrote{"wrote", FieldType::hex};
inline constexpr CatalogField first_read{"read", FieldType::hex, NULLABLE};
inline constexpr std::array first_fields{first_address, first_wrote, first_read};
inline constexpr CatalogField first{"first", FieldType::object, NULLABLE, false, first_fields};
inline constexpr std::array fields{compared, differing, missing, first};
}  // namespace verify

namespace read {
inline constexpr std::string_view name = "read";
inline constexpr CatalogField memory{"memory", FieldType::text};
inline constexpr CatalogField address{"address", FieldType::whole};
inline constexpr CatalogField length{"length", FieldType::whole};
inline constexpr CatalogField received{"received", FieldType::whole};
inline constexpr CatalogField short_{"short", FieldType::truth};
// The bytes shown, or (-o) where they were saved: one of the two.
inline constexpr CatalogField hex{"hex", FieldType::hex, false, MAY_BE_ABSENT};
inline constexpr CatalogField file{"file", FieldType::text, false, MAY_BE_ABSENT};
inline constexpr std::array fields{memory, address, length, received, short_, hex, file};
}  // namespace read

namespace expect {
inline constexpr std::string_view name = "expect";
inline constexpr CatalogField index{"index", FieldType::whole};
inline constexpr CatalogField pattern{"pattern", FieldType::text};
inline constexpr CatalogField text{"text", FieldType::text};
inline constexpr std::array fields{index, pattern, text};
}  // namespace expect

namespace result {
inline constexpr std::string_view name = "result";
inline constexpr CatalogField ok{"ok", FieldType::truth};
inline constexpr CatalogField status{"status", FieldType::whole};
inline constexpr CatalogField seconds{"seconds", FieldType::number};
// Only after a failure: its kind (base/failure_kind.h) and its text.
inline constexpr CatalogField error_kind{"kind", FieldType::text};
inline constexpr CatalogField error_message{"message", FieldType::text};
inline constexpr std::array error_fields{error_kind, error_message};
inline constexpr CatalogField error{"error", FieldType::object, false, MAY_BE_ABSENT, error_fields};
inline constexpr std::array fields{ok, status, seconds, error};
}  // namespace result

}  // namespace events

inline constexpr std::array EVENT_CATALOG{
    CatalogEvent{events::start::name, events::start::fields},
    CatalogEvent{events::port::name, events::port::fields},
    CatalogEvent{events::identify::name, events::identify::fields},
    CatalogEvent{events::record::name, events::record::fields},
    CatalogEvent{events::progress::name, events::progress::fields},
    CatalogEvent{events::retry::name, events::retry::fields},
    CatalogEvent{events::verify::name, events::verify::fields},
    CatalogEvent{events::read::name, events::read::fields},
    CatalogEvent{events::expect::name, events::expect::fields},
    CatalogEvent{events::result::name, events::result::fields},
};

// The entry of the event named `name`, or nullptr.
const CatalogEvent* find_catalog_event(std::string_view name);

struct RunEvent;

// Where `event` differs from its entry (a field missing, out of order, not
// the catalog's, or of another type), as a short text; empty when it does
// not. Cheap enough for a debug build to ask of every event it writes.
std::string catalog_fault(const RunEvent& event);

}  // namespace qor
