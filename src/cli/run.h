// The run sequence: one run of the uploader, from the start banner to the
// exit status. Reads the arguments (without the program name) and returns
// the exit status: 0 on completion, 1 after an error that ends the run,
// 2 after a usage error.
#pragma once

#include <span>
#include <string>

#include "sys/env.h"

namespace qor {

// `env` gives the port, the standard streams and the clock (system_env() in
// the program).
int run_uploader(std::span<const std::string> args, Env& env);

}  // namespace qor
