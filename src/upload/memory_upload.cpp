#include "upload/memory_upload.h"

namespace qor {

// TODO(upload): not built yet.
void memory_upload(QORSerial&, const std::string&, const Bytes&, bool) {}

}  // namespace qor
