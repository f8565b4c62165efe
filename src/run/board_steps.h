// The steps of a run on one board's port, for the board's run
// (run/board_pipeline.h) and the re-upload of --watch: the port opened with
// the bootloader's line settings, the note on a raised reply gap, and the
// steps from the reset pulse to the operation. Each writes to
// the Output and takes the system from the Env it is given, and raises
// RunError for a fault that ends the run.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "base/output.h"
#include "link/identify.h"
#include "link/wire_address.h"
#include "port/serial_port.h"
#include "ports/port_name.h"
#include "run/options.h"
#include "sys/env.h"
#include "upload/replacing_file.h"

namespace qor {

// Opens `device` (a name read and resolved, see ports/named_port.h); one that
// does not open ends the run (status 1, on standard error). `wait_end`, the
// end of the run's --wait, bounds the open of a port on another machine.
std::unique_ptr<SerialPort> open_run_port(
    const PortName& device, const Options& options, Output& out, Env& env,
    std::optional<Env::Clock::time_point> wait_end = std::nullopt);

// With --fast and -v, says once when the line's speed raised the reply gap.
void report_raised_reply_gap(const SerialPort& port, const Options& options, Output& out);

// The run's steps on the open port, from the reset pulse to the operation.
// The re-upload in the terminal (--watch) runs them again; `load` gives the
// program at its place in the sequence. `identified`, when given, gets the
// board's identification as soon as it is known, whatever ends the steps
// later.
void board_steps(SerialPort& port, const Options& options,
                 const std::optional<WireAddress>& address, const std::function<Bytes()>& load,
                 ReplacingFile* output, Output& out, Env& env,
                 std::optional<BoardInfo>* identified = nullptr);

}  // namespace qor
