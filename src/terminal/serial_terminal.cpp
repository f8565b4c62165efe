#include "terminal/serial_terminal.h"

namespace qor {

// TODO(terminal): not built yet.
void run_terminal(SerialPort&, const Options&) {}

}  // namespace qor
