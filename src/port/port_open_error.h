// A port that could not be opened for a reason of its own, with the line
// the run ends with: a server that refused or never answered a line setting
// ("Error: serial port rfc2217://rack3:4001 did not take the baud rate").
// With -v the line may say more (the value asked and the value set).
//
// It is a PortError (failed), so whatever retries an open (--reconnect)
// treats it as any other failure to open.
#pragma once

#include <string>
#include <utility>

#include "port/serial_port.h"

namespace qor {

class PortOpenError : public PortError {
 public:
  PortOpenError(std::string line, std::string verbose_line)
      : PortError(line), line_(std::move(line)), verbose_line_(std::move(verbose_line)) {}

  const std::string& line(bool verbose) const { return verbose ? verbose_line_ : line_; }

 private:
  std::string line_;
  std::string verbose_line_;
};

}  // namespace qor
