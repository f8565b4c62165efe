#include "upload/zbin.h"

namespace qor {

// TODO(upload): not built yet.
Bytes load_program(const std::string&) { return {}; }

}  // namespace qor
