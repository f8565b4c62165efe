// Texts the tests compare with that never vary: the banner qor-uploader
// prints first on standard output, and the greeting of the program the
// simulated board runs once started with -m execute (it then echoes every
// byte it receives).
#pragma once

#include <string>

namespace qor::testing {

inline const std::string BANNER = "#=#=#=#=#=#=# QOR Uploader #=#=#=#=#=#=#=#=#=#=#\n";
inline const std::string GREETING = "Hello from the simulated QOR board";

}  // namespace qor::testing
