// The checks of a run that need no board, each made once per run, before any
// port is opened or any board's thread started; never again on a board's
// port or thread. Two moments:
//
//  - with the command line, by check_options() (run/options.h): the rules of
//    several boards and, under --strict, what the mode lacks and an address
//    that is none. The message comes back; check_options() makes it a usage
//    error (status 2).
//  - in the run's sequence (cli/run.cpp), in the run's own words (status 1):
//    a mode's argument too large for its field, before the -o file, the
//    conversion and the port choice; the address, after the port choice.
//
// Without --strict, what the mode lacks is told where the run meets it: on
// the board, after its identification (run/operations.h).
#pragma once

#include <optional>
#include <string>

#include "link/wire_address.h"
#include "run/options.h"

namespace qor {

// Several boards: nothing that needs the user at one board's side (-t,
// --watch, --attach, -s), no board named twice (by its -d text or the serial
// number of its usb: name), one -o file per board ({name}); --all with one
// usb: name. Nothing when the boards can go on.
std::optional<std::string> board_names_error(const Options& options);

// --strict: an address that is none, or what the command line shows the
// mode lacks. Nothing without --strict.
std::optional<std::string> strict_arguments_error(const Options& options);

// A length too large for the length field of the mode's command ends the run
// (RunError, status 1).
void check_mode_arguments(const Options& options);

// The -a address, converted; one that is none ends the run (RunError,
// status 1). Nothing without -a.
std::optional<WireAddress> checked_address(const Options& options);

}  // namespace qor
