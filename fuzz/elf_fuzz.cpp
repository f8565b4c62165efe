// ELF program files through the conversion into Z-bin records; the
// property is in program_conversion.h.
#include "program_conversion.h"
#include "upload/elf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qor::fuzz::check_conversion(data, size, qor::ProgramFormat::elf, [](const qor::Bytes& file) {
    return qor::parse_elf(file);
  });
  return 0;
}
