/*
 * Turns the bytes of an ELF file into chunks of address and data. The class and byte order bytes
 * at offsets 4 and 5 pick an ElfLayout and the way Reader assembles numbers, so one loop serves
 * all four combinations. Reader checks no ranges: parse_elf tests sizes and calls inside() before
 * it reads. The magic bytes are not tested there, but in looks_like_elf.
 */
#include "upload/elf_file.h"

#include <fmt/format.h>

namespace qor {
namespace {

constexpr std::uint32_t PT_LOAD = 1;

// Where the fields lie in the two classes of file.
struct ElfLayout {
  std::size_t header_size, phoff_at, phoff_size, phentsize_at, phnum_at;
  std::size_t entry_size, offset_at, paddr_at, filesz_at, field_size;
};
constexpr ElfLayout ELF32{52, 0x1C, 4, 0x2A, 0x2C, 32, 4, 12, 16, 4};
constexpr ElfLayout ELF64{64, 0x20, 8, 0x36, 0x38, 56, 8, 24, 32, 8};

class Reader {
 public:
  Reader(std::span<const std::uint8_t> file, bool big_endian)
      : file_(file), big_endian_(big_endian) {}
  // The caller has checked that the field lies inside the file.
  std::uint64_t read(std::size_t at, std::size_t size) const {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      // Bytes are taken most significant first: the little-endian bytes 34 12 are read from the
      // end, 0x12 then 0x34, which gives 0x1234.
      std::size_t byte = big_endian_ ? at + i : at + size - 1 - i;
      value = value << 8 | file_[byte];
    }
    return value;
  }

 private:
  std::span<const std::uint8_t> file_;
  bool big_endian_;
};

// Subtracts instead of adding offset and size: a sum of two 64-bit values from the file could wrap
// round to a small number and pass.
bool inside(std::uint64_t offset, std::uint64_t size, std::size_t file_size) {
  return offset <= file_size && size <= file_size - offset;
}

}  // namespace

bool looks_like_elf(std::span<const std::uint8_t> file) {
  return file.size() >= 4 && file[0] == 0x7F && file[1] == 'E' && file[2] == 'L' && file[3] == 'F';
}

ChunkParse parse_elf(std::span<const std::uint8_t> file) {
  ChunkParse result;
  // Drops the chunks gathered so far, so a result with an error never carries part of a program.
  auto fail = [&](std::string message) {
    result.chunks.clear();
    result.error = std::move(message);
    return result;
  };
  if (file.size() < 6) return fail("the ELF header is cut short");
  const std::uint8_t elf_class = file[4], byte_order = file[5];
  if (elf_class != 1 && elf_class != 2)
    return fail(fmt::format("unknown ELF class {}", elf_class));
  if (byte_order != 1 && byte_order != 2)
    return fail(fmt::format("unknown ELF byte order {}", byte_order));
  const ElfLayout& layout = elf_class == 1 ? ELF32 : ELF64;
  if (file.size() < layout.header_size) return fail("the ELF header is cut short");
  const Reader reader(file, byte_order == 2);

  const std::uint64_t phoff = reader.read(layout.phoff_at, layout.phoff_size);
  const std::uint64_t phentsize = reader.read(layout.phentsize_at, 2);
  const std::uint64_t phnum = reader.read(layout.phnum_at, 2);
  // Larger entries are accepted, as the loop steps by phentsize; with smaller ones the field reads
  // could run past the table.
  if (phnum > 0 && phentsize < layout.entry_size)
    return fail(fmt::format("program headers of {} bytes, fewer than {}", phentsize,
                            layout.entry_size));
  // Both factors come from 16-bit fields, so the product cannot overflow.
  if (!inside(phoff, phentsize * phnum, file.size()))
    return fail("the program header table lies outside the file");

  for (std::uint64_t index = 0; index < phnum; ++index) {
    const std::size_t entry = static_cast<std::size_t>(phoff + index * phentsize);
    if (reader.read(entry, 4) != PT_LOAD) continue;
    const std::uint64_t offset = reader.read(entry + layout.offset_at, layout.field_size);
    const std::uint64_t paddr = reader.read(entry + layout.paddr_at, layout.field_size);
    const std::uint64_t filesz = reader.read(entry + layout.filesz_at, layout.field_size);
    // Skipped before the range test, so the offset of a segment without file bytes is not judged.
    if (filesz == 0) continue;
    if (!inside(offset, filesz, file.size()))
      return fail(fmt::format("segment {}: its {} file bytes at offset 0x{:X} lie outside the file",
                              index, filesz, offset));
    const auto first = file.begin() + static_cast<std::ptrdiff_t>(offset);
    // The index counts skipped headers too: a PT_LOAD behind one other header is "segment 1".
    result.chunks.push_back({paddr, Bytes(first, first + static_cast<std::ptrdiff_t>(filesz)),
                             fmt::format("segment {}", index)});
  }
  if (result.chunks.empty()) return fail("no loadable bytes (no PT_LOAD segment with file bytes)");
  return result;
}

}  // namespace qor
