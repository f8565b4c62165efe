#include <string>
#include <vector>

#include "cli/run.h"
#include "sys/env.h"

int main(int argc, char** argv) {
  // Before anything is opened: a port must never become standard output.
  qor::open_missing_standard_streams();
  // A reader that goes away never ends the program in the middle of an upload.
  qor::ignore_broken_pipes();
  std::vector<std::string> args(argv + 1, argv + argc);
  return qor::run_uploader(args, qor::system_env());
}
