// Whether the program's standard output and standard error are terminals.
// std_streams_posix.cpp and std_streams_win32.cpp each define these.
#pragma once

namespace qor {

bool stdout_is_terminal();
bool stderr_is_terminal();

}  // namespace qor
