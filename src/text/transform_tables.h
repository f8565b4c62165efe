// The name tables that select transformations, and the chains built from
// them. One table drives the filters, their listing and the settings display.
//
// EOL_TRANSFORMATIONS holds the end-of-line modes in the order the menu
// cycles through them ("lf", "cr", "crlf"); TRANSFORMATIONS holds the display
// filters sorted by name, the order every listing uses.
#pragma once

#include <iostream>
#include <memory>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "text/eol_mode.h"
#include "text/transform.h"

namespace qor {

struct TransformEntry {
  std::string_view name;
  std::string_view description;  // empty for the end-of-line modes
  // Makes a new object; `trace` is where the "debug" filter writes.
  std::unique_ptr<Transform> (*make)(std::ostream& trace);
};

extern const std::span<const TransformEntry> EOL_TRANSFORMATIONS;
extern const std::span<const TransformEntry> TRANSFORMATIONS;

// The entry for a name (exact, lower case), or nullptr.
const TransformEntry* find_transformation(std::string_view name);

// "name      = description": the name padded to 10 characters.
std::string filter_line(const TransformEntry& entry);

// Thrown by build_chain for a name that is in neither table; what() names it.
class UnknownTransformation : public std::invalid_argument {
 public:
  explicit UnknownTransformation(std::string name);
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// One immutable chain: the end-of-line object first, then one object per
// filter in list order. tx and echo run the objects in that order, rx in the
// reverse order. Share it between the threads as shared_ptr<const>.
class TransformChain {
 public:
  explicit TransformChain(std::vector<std::unique_ptr<Transform>> objects)
      : objects_(std::move(objects)) {}

  std::u32string rx(std::u32string text) const;
  std::u32string tx(std::u32string text) const;
  std::u32string echo(std::u32string text) const;
  const std::vector<std::unique_ptr<Transform>>& objects() const { return objects_; }

 private:
  std::vector<std::unique_ptr<Transform>> objects_;
};

// New objects for the mode and the filters. Throws UnknownTransformation for
// the first filter name that the table does not hold.
std::shared_ptr<const TransformChain> build_chain(EolMode eol,
                                                  std::span<const std::string> filters,
                                                  std::ostream& trace = std::cerr);

}  // namespace qor
