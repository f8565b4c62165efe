#include "terminal/filter_listing.h"

namespace qor {

// TODO(transformations): the listing comes with the filter table.
void print_filter_listing(std::ostream& err) { err << "Available filters:\n"; }

}  // namespace qor
