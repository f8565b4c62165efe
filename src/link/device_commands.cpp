#include "link/device_commands.h"

namespace qor {

// TODO(device commands): not built yet; each is a place in the run.
void sync_device(QORSerial&, long) {}
void send_raw(QORSerial&, const std::optional<std::string>&) {}
void clear_flash(QORSerial&) {}
void check_flash(QORSerial&, const std::optional<WireAddress>&, long) {}
void execute_code(QORSerial&, bool, const std::optional<std::string>&,
                  const std::optional<WireAddress>&) {}

}  // namespace qor
