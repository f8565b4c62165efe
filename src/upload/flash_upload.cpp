#include "upload/flash_upload.h"

namespace qor {

// TODO(upload): not built yet.
void flash_upload(QORSerial&, const std::string&, const Bytes&, bool) {}

}  // namespace qor
