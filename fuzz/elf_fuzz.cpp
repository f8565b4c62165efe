// ELF program files through the conversion into Z-bin records; the shared
// properties are in program_conversion.h. Here besides: a file the parse
// accepts gives, with a section header table, exactly the allocated
// sections with file bytes (not SHT_NOBITS or SHT_NULL, not empty), in
// table order, each with the file bytes at its offset, at the physical
// address of the first loadable segment that holds those bytes plus the
// offset within it (else at its own address), named "section ..."; without
// one, the loadable segments with file bytes, whole, named "segment N".
#include <string>
#include <vector>

#include "program/elf_file.h"
#include "program_conversion.h"

namespace {

struct Field {
  const qor::Bytes& file;
  bool big;
  std::uint64_t operator()(std::uint64_t at, std::size_t size) const {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
      value |= std::uint64_t{file[static_cast<std::size_t>(at + i)]}
               << (8 * (big ? size - 1 - i : i));
    return value;
  }
};

void check_elf_view(const qor::Bytes& file, const qor::ChunkParse& parse) {
  if (parse.error) return;
  const bool is64 = file[4] == 2;
  const Field get{file, file[5] == 2};
  const std::size_t w = is64 ? 8 : 4;
  struct Load {
    std::uint64_t offset, paddr, size;
  };
  std::vector<Load> loads;
  std::vector<std::uint64_t> load_index;
  const std::uint64_t phoff = get(is64 ? 0x20 : 0x1C, w), phent = get(is64 ? 0x36 : 0x2A, 2);
  for (std::uint64_t i = 0; i < get(is64 ? 0x38 : 0x2C, 2); ++i) {
    const std::uint64_t e = phoff + i * phent;
    const Load load{get(e + (is64 ? 8 : 4), w), get(e + (is64 ? 24 : 12), w),
                    get(e + (is64 ? 32 : 16), w)};
    if (get(e, 4) == 1 && load.size > 0) {
      loads.push_back(load);
      load_index.push_back(i);
    }
  }
  const std::uint64_t shoff = get(is64 ? 0x28 : 0x20, w), shent = get(is64 ? 0x3A : 0x2E, 2);
  std::uint64_t shnum = get(is64 ? 0x3C : 0x30, 2);
  if (shoff == 0 || (shnum == 0 && shent == 0))
    shnum = 0;
  else if (shnum == 0)
    shnum = get(shoff + (is64 ? 32 : 20), w);

  std::vector<qor::ProgramChunk> expected;
  if (shnum == 0) {
    for (std::size_t i = 0; i < loads.size(); ++i) {
      const auto first = file.begin() + static_cast<std::ptrdiff_t>(loads[i].offset);
      expected.push_back({loads[i].paddr,
                          qor::Bytes(first, first + static_cast<std::ptrdiff_t>(loads[i].size)),
                          "segment " + std::to_string(load_index[i])});
    }
  }
  for (std::uint64_t i = 0; i < shnum; ++i) {
    const std::uint64_t e = shoff + i * shent;
    const std::uint64_t type = get(e + 4, 4), flags = get(e + 8, w);
    const std::uint64_t addr = get(e + (is64 ? 16 : 12), w);
    const std::uint64_t offset = get(e + (is64 ? 24 : 16), w), size = get(e + (is64 ? 32 : 20), w);
    if (!(flags & 2) || type == 0 || type == 8 || size == 0) continue;
    std::uint64_t address = addr;
    for (const Load& load : loads) {
      if (load.offset <= offset && offset + size <= load.offset + load.size) {
        address = load.paddr + (offset - load.offset);
        break;
      }
    }
    const auto first = file.begin() + static_cast<std::ptrdiff_t>(offset);
    expected.push_back(
        {address, qor::Bytes(first, first + static_cast<std::ptrdiff_t>(size)), "section"});
  }
  FUZZ_CHECK(parse.chunks.size() == expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const qor::ProgramChunk& chunk = parse.chunks[i];
    FUZZ_CHECK(chunk.address == expected[i].address && chunk.data == expected[i].data);
    if (expected[i].origin == "section")
      FUZZ_CHECK(chunk.origin.starts_with("section ") && chunk.origin.size() > 8 &&
                 chunk.origin.find('\n') == std::string::npos);
    else
      FUZZ_CHECK(chunk.origin == expected[i].origin);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qor::fuzz::check_conversion(data, size, qor::ProgramFormat::elf, [](const qor::Bytes& file) {
    const qor::ChunkParse parse = qor::parse_elf(file);
    check_elf_view(file, parse);
    return parse;
  });
  return 0;
}
