#include "link/reads.h"

namespace qor {

// TODO(reads): not built yet.
void read_memory(QORSerial&, const std::optional<WireAddress>&, long) {}
void read_flash(QORSerial&, long) {}

}  // namespace qor
