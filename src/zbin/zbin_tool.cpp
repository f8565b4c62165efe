/*
 * Runs the qor-zbin commands: it picks the command from the first argument, reads the program file
 * through read_program_file, and either prints a description or writes the record stream to a new
 * file. Each step returns an exit status, 0 for success, 1 for a failure and 2 for wrong usage,
 * which run_zbin_tool passes on after checking the output stream.
 */
#include "zbin/zbin_tool.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "program/program_file.h"
#include "program/zbin_report.h"

namespace qor {
namespace {

constexpr std::string_view HELP =
    "usage: qor-zbin show FILE\n"
    "       qor-zbin convert IN OUT\n"
    "\n"
    "  show FILE        list the records of a program file and what a memory\n"
    "                   and a flash upload would do with them\n"
    "  convert IN OUT   write IN as a Z-bin file OUT\n"
    "\n"
    "FILE and IN may be Z-bin, Intel HEX, S-record or ELF files; the format is\n"
    "read from the content.\n"
    "  -h, --help       show this help\n"
    "  --version        show the version\n";

int usage_error(std::ostream& err, const std::string& message) {
  err << fmt::format("qor-zbin: {}\nTry 'qor-zbin --help'.\n", message) << std::flush;
  return 2;
}

int show(const std::string& filename, std::ostream& out, std::ostream& err) {
  ProgramConversion file = read_program_file(filename);
  if (file.error) {
    err << *file.error << '\n' << std::flush;
    return 1;
  }
  out << describe_program(filename, file.format, file.stream) << std::flush;
  return 0;
}

// Whether OUT names IN itself (also through a link): writing would destroy
// the file being converted.
bool same_file(const std::string& in, const std::string& out_name) {
  // The error_code overload does not throw; an OUT that does not exist yet, the usual case, simply
  // counts as a different file.
  std::error_code error;
  return std::filesystem::equivalent(in, out_name, error) && !error;
}

int convert(const std::string& in, const std::string& out_name, std::ostream& err) {
  if (same_file(in, out_name)) {
    err << fmt::format("Error: {} is the file being converted; choose another OUT\n", out_name)
        << std::flush;
    return 1;
  }
  // IN is read completely before OUT is opened, because opening truncates: an unreadable IN leaves
  // an existing OUT as it was.
  ProgramConversion file = read_program_file(in);
  if (file.error) {
    err << *file.error << '\n' << std::flush;
    return 1;
  }
  std::ofstream out(out_name, std::ios::binary | std::ios::trunc);
  if (out) {
    // The stream holds only the records, so the signature letter goes in front here.
    out.put('Z');
    out.write(reinterpret_cast<const char*>(file.stream.data()),
              static_cast<std::streamsize>(file.stream.size()));
    // Closing writes out what is still buffered and marks the stream on failure, so the test below
    // also catches a disk that fills up at the last moment.
    out.close();
  }
  if (!out) {
    // Saved before the formatting below can change errno; 0 means that no system reason is known.
    const int error = errno;
    err << fmt::format("Error: File {} could not be written: {}\n", out_name,
                       error ? std::strerror(error) : "write failed")
        << std::flush;
    return 1;
  }
  return 0;
}

// `args` starts at the command, without the program name. The help and version options ignore
// whatever follows them, while show and convert insist on their exact number of arguments.
int run_command(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return usage_error(err, "a command is needed: show or convert");
  const std::string& command = args[0];
  if (command == "-h" || command == "--help") {
    out << HELP << std::flush;
    return 0;
  }
  if (command == "--version") {
    out << fmt::format("qor-zbin {}\n", QOR_VERSION) << std::flush;
    return 0;
  }
  if (command == "show") {
    if (args.size() != 2) return usage_error(err, "show takes one FILE");
    return show(args[1], out, err);
  }
  if (command == "convert") {
    if (args.size() != 3) return usage_error(err, "convert takes IN and OUT");
    return convert(args[1], args[2], err);
  }
  return usage_error(err, fmt::format("unknown command '{}'", command));
}

}  // namespace

int run_zbin_tool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  int status = run_command(args, out, err);
  // A report that could not be written (a full disk, a closed pipe) is lost:
  // say so rather than end as if it had been shown.
  out.flush();
  if (!out) {
    err << "Error: writing to standard output failed\n" << std::flush;
    // Only a success is turned into 1; a usage error keeps its status 2.
    if (status == 0) status = 1;
  }
  return status;
}

}  // namespace qor
