// Whether the user sits at a terminal: standard input and standard output
// both connected to one. Decides where the port prompt is written.
// interactive_posix.cpp and interactive_win32.cpp each define it.
#pragma once

namespace qor {

bool stdin_and_stdout_are_terminals();

}  // namespace qor
