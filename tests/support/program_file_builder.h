// Building program files of the other toolchains' formats for tests: Intel
// HEX and S-record lines with their checksums (or a wrong one on request),
// and ELF files written field by field, either as bare segments (a stripped
// file) or as a linked file with sections inside its segments.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace qor::testing {

inline Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// ":LLAAAATT<data>CC" with its checksum (or a wrong one when asked).
inline std::string hex_line(std::uint8_t type, std::uint16_t offset, const Bytes& data,
                            int checksum_error = 0) {
  Bytes bytes{static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(offset >> 8),
              static_cast<std::uint8_t>(offset), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  std::uint8_t sum = 0;
  for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  bytes.push_back(static_cast<std::uint8_t>(-sum + checksum_error));
  std::string line = ":";
  for (std::uint8_t b : bytes) line += fmt::format("{:02X}", b);
  return line + "\n";
}

// "S<type><count><address><data><checksum>" with `address_size` address bytes.
inline std::string srec_line(int type, std::uint32_t address, std::size_t address_size,
                             const Bytes& data, int checksum_error = 0) {
  Bytes bytes{static_cast<std::uint8_t>(address_size + data.size() + 1)};
  for (std::size_t i = address_size; i-- > 0;)
    bytes.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
  bytes.insert(bytes.end(), data.begin(), data.end());
  std::uint8_t sum = 0;
  for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  bytes.push_back(static_cast<std::uint8_t>(~sum + checksum_error));
  std::string line = fmt::format("S{}", type);
  for (std::uint8_t b : bytes) line += fmt::format("{:02X}", b);
  return line + "\n";
}

// The fields of an ELF file in its class and byte order.
class ElfWriter {
 public:
  ElfWriter(bool is64, bool big_endian) : is64_(is64), big_endian_(big_endian) {}
  std::size_t word() const { return is64_ ? 8 : 4; }
  std::size_t header_size() const { return is64_ ? 64 : 52; }
  std::size_t program_header_size() const { return is64_ ? 56 : 32; }
  std::size_t section_header_size() const { return is64_ ? 64 : 40; }

  void put(Bytes& f, std::uint64_t value, std::size_t size) const {
    for (std::size_t i = 0; i < size; ++i) {
      std::size_t shift = big_endian_ ? size - 1 - i : i;
      f.push_back(static_cast<std::uint8_t>(value >> (8 * shift)));
    }
  }

  // The file header; the tables' places and sizes as given.
  Bytes header(std::uint64_t phoff, std::size_t phnum, std::uint64_t shoff, std::size_t shnum,
               std::size_t shstrndx) const {
    Bytes f{0x7F, 'E', 'L', 'F', static_cast<std::uint8_t>(is64_ ? 2 : 1),
            static_cast<std::uint8_t>(big_endian_ ? 2 : 1), 1, 0};
    f.resize(16, 0);
    put(f, 2, 2);         // e_type: executable
    put(f, 0x28, 2);      // e_machine
    put(f, 1, 4);         // e_version
    put(f, 0xDEAD00, word());  // e_entry: not used
    put(f, phoff, word());
    put(f, shoff, word());
    put(f, 0, 4);  // e_flags
    put(f, header_size(), 2);
    put(f, program_header_size(), 2);
    put(f, phnum, 2);
    put(f, section_header_size(), 2);
    put(f, shnum, 2);
    put(f, shstrndx, 2);
    return f;
  }

  void program_header(Bytes& f, std::uint32_t type, std::uint64_t offset, std::uint64_t vaddr,
                      std::uint64_t paddr, std::uint64_t filesz, std::uint64_t memsz) const {
    put(f, type, 4);
    if (is64_) put(f, 5, 4);  // p_flags
    put(f, offset, word());
    put(f, vaddr, word());
    put(f, paddr, word());
    put(f, filesz, word());
    put(f, memsz, word());
    if (!is64_) put(f, 5, 4);  // p_flags
    put(f, 4, word());         // p_align
  }

  void section_header(Bytes& f, std::uint32_t name, std::uint32_t type, std::uint64_t flags,
                      std::uint64_t addr, std::uint64_t offset, std::uint64_t size) const {
    put(f, name, 4);
    put(f, type, 4);
    put(f, flags, word());
    put(f, addr, word());
    put(f, offset, word());
    put(f, size, word());
    put(f, 0, 4);      // sh_link
    put(f, 0, 4);      // sh_info
    put(f, 1, word());  // sh_addralign
    put(f, 0, word());  // sh_entsize
  }

 private:
  bool is64_, big_endian_;
};

// A stripped ELF file: the file header, the program header table right after
// it, then each segment's file bytes; no section headers.
struct Segment {
  std::uint32_t type = 1;  // PT_LOAD
  std::uint64_t paddr = 0;
  Bytes data;
  std::uint64_t extra_memory = 0;     // memsz beyond the file bytes (.bss)
  std::uint64_t offset_override = 0;  // non-zero: a file offset that lies
};

inline Bytes elf_file(bool is64, bool big_endian, const std::vector<Segment>& segments) {
  const ElfWriter w(is64, big_endian);
  Bytes f = w.header(w.header_size(), segments.size(), 0, 0, 0);
  std::uint64_t data_at = w.header_size() + w.program_header_size() * segments.size();
  for (const Segment& s : segments) {
    const std::uint64_t offset = s.offset_override ? s.offset_override : data_at;
    // The physical address counts, not the virtual one.
    w.program_header(f, s.type, offset, s.paddr + 0x20000000, s.paddr, s.data.size(),
                     s.data.size() + s.extra_memory);
    data_at += s.data.size();
  }
  for (const Segment& s : segments) f.insert(f.end(), s.data.begin(), s.data.end());
  return f;
}

// A linked ELF file as a linker lays it out: segments that cover file
// offsets (the first often from offset 0, the headers included), sections
// whose bytes lie at given file offsets, then the section name table and
// the section header table at the end.
struct LinkedSegment {
  std::uint64_t offset = 0, vaddr = 0, paddr = 0, filesz = 0, memsz = 0;
};
struct Section {
  std::string name;
  std::uint64_t offset = 0;
  Bytes data;                  // written at `offset` (not for NOBITS)
  std::uint64_t addr = 0;      // sh_addr
  std::uint32_t type = 1;      // SHT_PROGBITS; 8 is SHT_NOBITS
  std::uint64_t flags = 0x2;   // SHF_ALLOC
  std::uint64_t size = ~std::uint64_t{0};  // default: the data's size
};

inline Bytes linked_elf(bool is64, bool big_endian, const std::vector<LinkedSegment>& segments,
                        const std::vector<Section>& sections) {
  const ElfWriter w(is64, big_endian);
  Bytes body;  // everything after the program header table
  const std::uint64_t body_at = w.header_size() + w.program_header_size() * segments.size();
  auto place = [&](std::uint64_t offset, const Bytes& data) {
    if (body.size() < offset + data.size() - body_at) body.resize(offset + data.size() - body_at);
    std::copy(data.begin(), data.end(),
              body.begin() + static_cast<std::ptrdiff_t>(offset - body_at));
  };
  for (const Section& s : sections)
    if (s.type != 8) place(s.offset, s.data);
  Bytes names{0};
  std::vector<std::uint32_t> name_at;
  for (const Section& s : sections) {
    name_at.push_back(static_cast<std::uint32_t>(names.size()));
    names.insert(names.end(), s.name.begin(), s.name.end());
    names.push_back(0);
  }
  const auto names_name = static_cast<std::uint32_t>(names.size());
  for (char c : std::string_view(".shstrtab")) names.push_back(static_cast<std::uint8_t>(c));
  names.push_back(0);
  const std::uint64_t names_at = body_at + body.size();
  place(names_at, names);
  const std::uint64_t shoff = body_at + body.size();

  Bytes f = w.header(w.header_size(), segments.size(), shoff, sections.size() + 2,
                     sections.size() + 1);
  for (const LinkedSegment& s : segments)
    w.program_header(f, 1, s.offset, s.vaddr, s.paddr, s.filesz, s.memsz);
  f.insert(f.end(), body.begin(), body.end());
  w.section_header(f, 0, 0, 0, 0, 0, 0);  // the null section
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    w.section_header(f, name_at[i], s.type, s.flags, s.addr, s.offset,
                     s.size == ~std::uint64_t{0} ? s.data.size() : s.size);
  }
  w.section_header(f, names_name, 3, 0, 0, names_at, names.size());  // SHT_STRTAB
  return f;
}

}  // namespace qor::testing
