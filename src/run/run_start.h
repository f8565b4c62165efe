// The fields of a run's start event, from its options and the port it runs
// on (nothing while the run has still to choose one).
#pragma once

#include <optional>
#include <string>

#include "report/run_events.h"
#include "run/options.h"

namespace qor {

inline RunStart run_start(const Options& options, const std::optional<std::string>& port) {
  return RunStart{.port = port,
                  .baudrate = options.baudrate,
                  .mode = options.mode_given ? std::optional<std::string>(options.mode_text)
                                             : std::nullopt,
                  .file = options.filename};
}

}  // namespace qor
