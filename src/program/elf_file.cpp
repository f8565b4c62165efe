/*
 * Reads an ELF file into chunks of bytes with load addresses. parse_elf picks a table of field
 * positions by file class and a Reader by byte order, then gathers the loadable segments. Those
 * become the chunks when there is no section table; otherwise they serve to translate the file
 * offsets of sections into load addresses. Offsets and sizes come from the file, so each range is
 * checked with inside or table_inside before its bytes are read, and the first fault ends the
 * parse.
 */
#include "program/elf_file.h"

#include <fmt/format.h>

#include <vector>

namespace qor {
namespace {

constexpr std::uint32_t PT_LOAD = 1;
constexpr std::uint32_t SHT_NULL = 0;
constexpr std::uint32_t SHT_NOBITS = 8;
constexpr std::uint64_t SHF_ALLOC = 0x2;
constexpr std::uint64_t SHN_XINDEX = 0xFFFF;  // the string table's index is in section 0
constexpr std::size_t MAX_SHOWN_NAME = 64;

// Where the fields lie in the two classes of file: the file header, a
// program header, a section header.
struct ElfLayout {
  // `word` is the width of the fields that grow with the class, such as offsets, addresses and
  // sizes: 4 or 8 bytes. The fields at the same position and width in both classes (a program
  // header's type, a section's name and type) are not listed; parse_elf reads them at fixed
  // offsets.
  std::size_t header_size, word;
  std::size_t phoff_at, shoff_at, phentsize_at, phnum_at, shentsize_at, shnum_at, shstrndx_at;
  std::size_t ph_size, p_offset_at, p_paddr_at, p_filesz_at;
  std::size_t sh_size, sh_flags_at, sh_addr_at, sh_offset_at, sh_size_at, sh_link_at;
};
// The values are matched to the fields by position, so a field added to or moved in ElfLayout
// needs the same change in both tables.
constexpr ElfLayout ELF32{52, 4,  0x1C, 0x20, 0x2A, 0x2C, 0x2E, 0x30, 0x32,
                          32, 4,  12,   16,   40,   8,    12,   16,   20,   24};
constexpr ElfLayout ELF64{64, 8,  0x20, 0x28, 0x36, 0x38, 0x3A, 0x3C, 0x3E,
                          56, 8,  24,   32,   64,   8,    16,   24,   32,   40};

class Reader {
 public:
  Reader(std::span<const std::uint8_t> file, bool big_endian)
      : file_(file), big_endian_(big_endian) {}
  // The caller has checked that the field lies inside the file.
  std::uint64_t read(std::size_t at, std::size_t size) const {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      // Takes the most significant byte first in either order. The little-endian bytes 34 12 are
      // visited from the end: 0x12, then 0x12 << 8 | 0x34 = 0x1234.
      std::size_t byte = big_endian_ ? at + i : at + size - 1 - i;
      value = value << 8 | file_[byte];
    }
    return value;
  }

 private:
  std::span<const std::uint8_t> file_;
  bool big_endian_;
};

bool inside(std::uint64_t offset, std::uint64_t size, std::size_t file_size) {
  // Subtracts instead of adding, since offset + size could wrap around 64 bits. With offset 100
  // and size 2^64 - 50 the sum would be 50 and seem to fit a 200-byte file; here the size is
  // compared with 100 and refused.
  return offset <= file_size && size <= file_size - offset;
}

// A table of `count` entries of `entry_size` bytes at `offset`.
bool table_inside(std::uint64_t offset, std::uint64_t entry_size, std::uint64_t count,
                  std::size_t file_size) {
  // The count can be a 64-bit value from the file. Capping it at the file size first keeps the
  // product with a 16-bit entry size from wrapping. A table of no entries still needs its offset
  // within the file.
  return count <= file_size && inside(offset, entry_size * count, file_size);
}

struct LoadSegment {
  std::uint64_t offset, paddr, filesz;
};

// Copies the range, which the caller has checked with inside.
Bytes bytes_at(std::span<const std::uint8_t> file, std::uint64_t offset, std::uint64_t size) {
  const auto first = file.begin() + static_cast<std::ptrdiff_t>(offset);
  return Bytes(first, first + static_cast<std::ptrdiff_t>(size));
}

// The name of a section as messages give it: "section .text", or "section 3"
// when the name is missing or not plain text.
std::string section_origin(std::span<const std::uint8_t> file, std::uint64_t index,
                           std::uint64_t name_at, std::uint64_t strings_offset,
                           std::uint64_t strings_size) {
  std::string name;
  // With no readable string table strings_size is 0, the loop does not run and the index names the
  // section. A name without a final zero byte ends with the table.
  for (std::uint64_t i = name_at; i < strings_size; ++i) {
    const std::uint8_t c = file[static_cast<std::size_t>(strings_offset + i)];
    if (c == 0) break;
    // A name of exactly 64 characters is kept, because its zero byte is seen before this test; a
    // longer one falls back to the index.
    if (c < 0x21 || c > 0x7E || name.size() == MAX_SHOWN_NAME)
      return fmt::format("section {}", index);
    name.push_back(static_cast<char>(c));
  }
  if (name.empty()) return fmt::format("section {}", index);
  return "section " + name;
}

}  // namespace

bool looks_like_elf(std::span<const std::uint8_t> file) {
  return file.size() >= 4 && file[0] == 0x7F && file[1] == 'E' && file[2] == 'L' && file[3] == 'F';
}

ChunkParse parse_elf(std::span<const std::uint8_t> file) {
  ChunkParse result;
  // Bytes 4 and 5 must exist before the class is known, and the class decides how long the full
  // header has to be, hence the second size check below.
  if (file.size() < 6) return chunk_fault("the ELF header is cut short");
  const std::uint8_t elf_class = file[4], byte_order = file[5];
  if (elf_class != 1 && elf_class != 2)
    return chunk_fault(fmt::format("unknown ELF class {}", elf_class));
  if (byte_order != 1 && byte_order != 2)
    return chunk_fault(fmt::format("unknown ELF byte order {}", byte_order));
  const ElfLayout& layout = elf_class == 1 ? ELF32 : ELF64;
  if (file.size() < layout.header_size) return chunk_fault("the ELF header is cut short");
  const Reader reader(file, byte_order == 2);
  auto word = [&](std::size_t at) { return reader.read(at, layout.word); };

  // The loadable segments with file bytes.
  const std::uint64_t phoff = word(layout.phoff_at);
  const std::uint64_t phentsize = reader.read(layout.phentsize_at, 2);
  const std::uint64_t phnum = reader.read(layout.phnum_at, 2);
  if (phnum > 0 && phentsize < layout.ph_size)
    return chunk_fault(
        fmt::format("program headers of {} bytes, fewer than {}", phentsize, layout.ph_size));
  if (!table_inside(phoff, phentsize, phnum, file.size()))
    return chunk_fault("the program header table lies outside the file");
  std::vector<LoadSegment> segments;
  // Runs parallel to `segments`. Skipped entries make positions there differ from the header
  // table, and chunk names need the table's index.
  std::vector<std::uint64_t> segment_index;
  for (std::uint64_t index = 0; index < phnum; ++index) {
    // The file's own entry size is the stride, so entries longer than the known fields are
    // accepted.
    const std::size_t entry = static_cast<std::size_t>(phoff + index * phentsize);
    if (reader.read(entry, 4) != PT_LOAD) continue;
    const LoadSegment segment{word(entry + layout.p_offset_at), word(entry + layout.p_paddr_at),
                              word(entry + layout.p_filesz_at)};
    // Skipped before the range check, so the offset of a segment without file bytes cannot cause a
    // fault.
    if (segment.filesz == 0) continue;
    if (!inside(segment.offset, segment.filesz, file.size()))
      return chunk_fault(
          fmt::format("segment {}: its {} file bytes at offset 0x{:X} lie outside the file", index,
                      segment.filesz, segment.offset));
    segments.push_back(segment);
    segment_index.push_back(index);
  }

  // The section header table, when there is one. With more sections than the
  // header's 16-bit fields hold, section 0 holds the count and the index of
  // the string table. Without sections, the segments are taken whole.
  const std::uint64_t shoff = word(layout.shoff_at);
  const std::uint64_t shentsize = reader.read(layout.shentsize_at, 2);
  std::uint64_t shnum = reader.read(layout.shnum_at, 2);
  std::uint64_t shstrndx = reader.read(layout.shstrndx_at, 2);
  if (shoff != 0 && (shnum != 0 || shentsize != 0)) {
    if (shentsize < layout.sh_size)
      return chunk_fault(
          fmt::format("section headers of {} bytes, fewer than {}", shentsize, layout.sh_size));
    // Checks room for one entry first, because section 0 is read before the real count is known;
    // the whole table is checked after that.
    if (!table_inside(shoff, shentsize, 1, file.size()))
      return chunk_fault("the section header table lies outside the file");
    const std::size_t first = static_cast<std::size_t>(shoff);
    // If section 0 gives a count of 0 too, the file is treated as one without sections.
    if (shnum == 0) shnum = word(first + layout.sh_size_at);
    if (shstrndx == SHN_XINDEX) shstrndx = reader.read(first + layout.sh_link_at, 4);
    if (!table_inside(shoff, shentsize, shnum, file.size()))
      return chunk_fault("the section header table lies outside the file");
  } else {
    shnum = 0;
  }
  if (shnum == 0) {
    for (std::size_t i = 0; i < segments.size(); ++i)
      result.chunks.push_back({segments[i].paddr,
                               bytes_at(file, segments[i].offset, segments[i].filesz),
                               fmt::format("segment {}", segment_index[i])});
    if (result.chunks.empty())
      return chunk_fault("no loadable bytes (no PT_LOAD segment with file bytes)");
    return result;
  }
  auto section = [&](std::uint64_t index) {
    return static_cast<std::size_t>(shoff + index * shentsize);
  };

  // The section names, when their table can be read.
  std::uint64_t strings_offset = 0, strings_size = 0;
  if (shstrndx < shnum) {
    const std::size_t entry = section(shstrndx);
    const std::uint64_t offset = word(entry + layout.sh_offset_at);
    const std::uint64_t size = word(entry + layout.sh_size_at);
    // An unreadable string table is no fault: names serve just to label chunks and messages.
    if (reader.read(entry + 4, 4) != SHT_NOBITS && inside(offset, size, file.size())) {
      strings_offset = offset;
      strings_size = size;
    }
  }

  for (std::uint64_t index = 0; index < shnum; ++index) {
    const std::size_t entry = section(index);
    const std::uint64_t type = reader.read(entry + 4, 4);
    const std::uint64_t flags = word(entry + layout.sh_flags_at);
    const std::uint64_t offset = word(entry + layout.sh_offset_at);
    const std::uint64_t size = word(entry + layout.sh_size_at);
    // Comes before the range check because a SHT_NOBITS section may carry an offset and size that
    // the file does not cover.
    if (!(flags & SHF_ALLOC) || type == SHT_NULL || type == SHT_NOBITS || size == 0) continue;
    std::string origin =
        section_origin(file, index, reader.read(entry, 4), strings_offset, strings_size);
    if (!inside(offset, size, file.size()))
      return chunk_fault(fmt::format("{}: its {} file bytes at offset 0x{:X} lie outside the file",
                                     origin, size, offset));
    // The load address: where the segment holding the section's bytes puts
    // them; a section in no segment goes to its own address.
    std::uint64_t address = word(entry + layout.sh_addr_at);
    for (const LoadSegment& segment : segments) {
      // Both ranges were checked against the file size, so these sums cannot wrap.
      if (segment.offset <= offset && offset + size <= segment.offset + segment.filesz) {
        // With a segment at offset 0x1000, paddr 0x8000 and 0x500 file bytes, a section at offset
        // 0x1100 loads at 0x8100. The first segment that holds the whole section decides.
        address = segment.paddr + (offset - segment.offset);
        break;
      }
    }
    result.chunks.push_back({address, bytes_at(file, offset, size), std::move(origin)});
  }
  // There is no return to whole segments here, even if some were found.
  if (result.chunks.empty())
    return chunk_fault("no loadable bytes (no allocated section with file contents)");
  return result;
}

}  // namespace qor
