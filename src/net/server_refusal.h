// What a port server that will not serve this client says before it closes
// the connection ("Port already in use", as ser2net tells a second client of
// a port that takes one): the run's one line shows it rather than a bare
// "is gone".
#pragma once

#include <string>

#include "base/bytes.h"

namespace qor {

// The first line of text the server sent, trimmed and safe to print (at
// most 200 characters); empty when it sent none.
std::string server_words(const Bytes& data);

// "Error: the port server NAME refused the connection: WORDS", or, when
// the server said nothing, "Error: serial port NAME is gone (REASON)".
std::string server_refusal_line(const std::string& name, const Bytes& said,
                                const std::string& reason);

}  // namespace qor
