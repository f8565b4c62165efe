// Intel HEX program files through the conversion into Z-bin records; the
// properties are in program_conversion.h.
#include "program/intel_hex.h"
#include "program_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qor::fuzz::check_conversion(data, size, qor::ProgramFormat::intel_hex, [](const qor::Bytes& file) {
    return qor::parse_intel_hex(file);
  });
  qor::fuzz::check_text_variants(data, size, qor::ProgramFormat::intel_hex);
  return 0;
}
