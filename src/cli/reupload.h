// The re-upload of --watch: what the terminal runs, with its reader paused,
// when the program file has changed or the user asks with Ctrl+R.
#pragma once

#include <functional>
#include <stop_token>
#include <string>

#include "base/output.h"
#include "port/serial_port.h"
#include "sys/env.h"

namespace qor {

// The run's own steps on the port, from loading the file to starting the
// program (cli/run.cpp gives them).
using UploadSteps = std::function<void(SerialPort& port, Output& out, Env& env)>;

// The re-upload on the port the terminal works on: with --reconnect, the
// device that came back, not the run's first port.
using Reupload = std::function<void(SerialPort& port, std::stop_token stop)>;

// The line the terminal says when it lends the port for the re-upload,
// "--- re-uploading {file} ---" (time-stamped and logged as its other lines
// about the port).
std::string reupload_notice(const std::string& filename);

// The action for the terminal: runs `steps` on the port and environment made
// to give up when the token's stop is requested. An error that would end a run
// (a malformed file, a failed upload) is printed as the run prints it and
// ends only this re-upload; an abandoned one ends silently.
Reupload make_reupload(std::string filename, Env& env, UploadSteps steps);

}  // namespace qor
