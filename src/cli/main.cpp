/*
 * Drops the program name and returns run_uploader's result as the exit status.
 */
#include <string>
#include <vector>

#include "cli/run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return qor::run_uploader(args, qor::system_env());
}
