/*
 * Reads the arguments from left to right into Options. A repeated option overwrites its earlier
 * value, while -v and -vv add to the count. check_options then fills in a filter left empty.
 */
#include "cli/options.h"

#include "link/run_exit.h"

namespace qor {

// TODO(command line): a real parser driven by one option table.
Options parse_command_line(std::span<const std::string> args, std::ostream&, std::ostream& err) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) {
        err << "missing value\n";
        throw RunExit{2};
      }
      // Moving i past the value keeps the loop from reading it as an argument: for -d COM3, i goes
      // from 0 to 1 here and the loop resumes at 2.
      return args[++i];
    };
    if (a == "-d") options.device = value();
    else if (a == "-m") options.mode = value();
    else if (a == "-r") options.no_reset = true;
    else if (a == "-v") ++options.verbose;
    else if (a == "-vv") options.verbose += 2;
    else if (a == "-a") options.address = value();
    else if (a == "-l") options.length = std::stol(value());
    else if (a == "-k") options.flash = true;
    else if (a == "-x") options.execute = true;
    else if (a == "-t") options.terminal = true;
    else if (a == "--hex-string") options.hex_string = value();
    else options.filename = a;
  }
  return options;
}

void check_options(Options& options, std::ostream&) {
  if (options.filter.empty()) options.filter = {"default"};
}

}  // namespace qor
