// qor-zbin, the companion program that looks inside program files and
// converts them:
//   qor-zbin show FILE         the records and what each upload would do
//   qor-zbin convert IN OUT    IN (Z-bin, Intel HEX, S-record, ELF) as a Z-bin file
// Errors print one line on `err` and give status 1; usage errors give
// status 2; --help and --version print on `out` and give 0. OUT that is IN
// itself (also through a link) is refused, and a failed write to `out` ends
// with "Error: writing to standard output failed" and status 1.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace qor {

int run_zbin_tool(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace qor
