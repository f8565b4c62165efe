/*
 * Maps the names of line-end modes and filters to factories, and builds from them the chain that
 * text passes through. build_chain() puts the line-end object first and the filters after it in
 * the given order; tx and echo walk that list forwards, rx backwards.
 */
#include "text/transform_tables.h"

#include <fmt/format.h>

#include <array>

#include "text/transform_debug.h"
#include "text/transform_filters.h"

namespace qor {
namespace {

// Ignores the stream, but takes it so that its signature matches make_debug and both fit the same
// table field.
template <class T>
std::unique_ptr<Transform> make(std::ostream&) {
  return std::make_unique<T>();
}

std::unique_ptr<Transform> make_debug(std::ostream& trace) {
  return std::make_unique<DebugIO>(trace);
}

constexpr std::array EOL_TABLE{
    TransformEntry{"lf", "", make<LF>},
    TransformEntry{"cr", "", make<CR>},
    TransformEntry{"crlf", "", make<CRLF>},
};

constexpr std::array FILTER_TABLE{
    TransformEntry{"colorize", "Apply different colors for received and echo", make<Colorize>},
    TransformEntry{"debug", "Print what is sent and received", make_debug},
    TransformEntry{"default", "remove typical terminal control codes from input",
                   make<NoTerminal>},
    TransformEntry{"direct", "do-nothing: forward all data unchanged", make<Transform>},
    TransformEntry{"nocontrol", "Remove all control codes, incl. CR+LF", make<NoControls>},
    TransformEntry{"printable",
                   "Show decimal code for all non-ASCII characters and replace most control codes",
                   make<Printable>},
};

// The pointer leads into a static table, so it stays valid; null means no such name.
const TransformEntry* find_in(std::span<const TransformEntry> table, std::string_view name) {
  for (const auto& entry : table)
    if (entry.name == name) return &entry;
  return nullptr;
}

}  // namespace

const std::span<const TransformEntry> EOL_TRANSFORMATIONS{EOL_TABLE};
const std::span<const TransformEntry> TRANSFORMATIONS{FILTER_TABLE};

const TransformEntry* find_transformation(std::string_view name) {
  return find_in(TRANSFORMATIONS, name);
}

std::string filter_line(const TransformEntry& entry) {
  return fmt::format("{:<10} = {}", entry.name, entry.description);
}

// The base is built before name_, so the message is complete before the name is moved away.
UnknownTransformation::UnknownTransformation(std::string name)
    : std::invalid_argument("unknown filter: " + name), name_(std::move(name)) {}

// Runs backwards, mirroring tx: with "cr", then "debug" and "printable" as filters, received text
// meets printable, debug, cr, so CR becomes LF last.
std::u32string TransformChain::rx(std::u32string text) const {
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) text = (*it)->rx(std::move(text));
  return text;
}

std::u32string TransformChain::tx(std::u32string text) const {
  for (const auto& object : objects_) text = object->tx(std::move(text));
  return text;
}

std::u32string TransformChain::echo(std::u32string text) const {
  for (const auto& object : objects_) text = object->echo(std::move(text));
  return text;
}

// A debug filter keeps a reference to trace, so the stream must outlive the chain.
std::shared_ptr<const TransformChain> build_chain(EolMode eol,
                                                  std::span<const std::string> filters,
                                                  std::ostream& trace) {
  std::vector<std::unique_ptr<Transform>> objects;
  // The lookup result is used unchecked, so eol_name() has to give a name found in EOL_TABLE.
  objects.push_back(find_in(EOL_TRANSFORMATIONS, eol_name(eol))->make(trace));
  for (const auto& name : filters) {
    const TransformEntry* entry = find_transformation(name);
    if (entry == nullptr) throw UnknownTransformation(name);
    objects.push_back(entry->make(trace));
  }
  return std::make_shared<const TransformChain>(std::move(objects));
}

}  // namespace qor
