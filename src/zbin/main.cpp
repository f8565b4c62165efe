// qor-zbin: shows the records of a program file and converts Intel HEX,
// S-record and ELF files into Z-bin files. The work is in program/zbin_tool.
#include <iostream>
#include <string>
#include <vector>

#include "zbin/zbin_tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return qor::run_zbin_tool(args, std::cout, std::cerr);
}
