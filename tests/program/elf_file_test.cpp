// ELF files as linkers write them: the bytes taken are those of the
// allocated sections with file contents, at their load addresses, not the
// whole segments that also hold the ELF headers and the padding between
// sections. A stripped file (no section headers) gives its segments whole.
#include "program/elf_file.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "program/program_format.h"
#include "support/program_file_builder.h"
#include "support/zbin_builder.h"

namespace qor::testing {
namespace {

constexpr std::uint32_t NOBITS = 8;

// The layout of a common linker script for a small board: the first segment
// starts at file offset 0, so it holds the ELF header and the program
// headers before .text; .rodata follows after two bytes of padding; .data
// is stored right after it (its load address) but runs at 0x20000000; .bss
// takes no file bytes; .comment is not allocated; .empty has no bytes.
Bytes linked_program(bool is64, bool big_endian) {
  const Bytes code{0xC0, 0xDE, 0x01, 0x02, 0x03, 0x04}, table{0x7A, 0x7B, 0x7C, 0x7D},
      data{0xDA, 0xDB, 0xDC, 0xDD};
  return linked_elf(is64, big_endian,
                    {{0, 0x7F00, 0x7F00, 0x10C, 0x10C}, {0x200, 0x20000000, 0x800C, 4, 0x44}},
                    {{".text", 0x100, code, 0x8000},
                     {".rodata", 0x108, table, 0x8008},
                     {".empty", 0x10C, {}, 0x800C},
                     {".data", 0x200, data, 0x20000000},
                     {".bss", 0x204, {}, 0x20000004, NOBITS, 0x2, 0x40},
                     {".comment", 0x204, text("GCC"), 0, 1, 0}});
}

TEST(ElfSections, TakesAllocatedSectionsAtTheirLoadAddresses) {
  const Bytes expected = stream({record(0x008000, {0xC0, 0xDE, 0x01, 0x02, 0x03, 0x04}),
                                 record(0x008008, {0x7A, 0x7B, 0x7C, 0x7D, 0xDA, 0xDB, 0xDC, 0xDD}),
                                 record(0, {})});
  for (bool is64 : {false, true}) {
    for (bool big : {false, true}) {
      ProgramConversion conversion = program_record_stream(linked_program(is64, big), "p.elf");
      SCOPED_TRACE(fmt::format("{}-bit, {} endian", is64 ? 64 : 32, big ? "big" : "little"));
      ASSERT_FALSE(conversion.error) << *conversion.error;
      EXPECT_EQ(conversion.stream, expected);
    }
  }
}

TEST(ElfSections, ChunksAreNamedBySection) {
  const ChunkParse parse = parse_elf(linked_program(false, false));
  ASSERT_FALSE(parse.error) << *parse.error;
  ASSERT_EQ(parse.chunks.size(), 3u);
  EXPECT_EQ(parse.chunks[0].origin, "section .text");
  EXPECT_EQ(parse.chunks[1].origin, "section .rodata");
  EXPECT_EQ(parse.chunks[2].origin, "section .data");
  EXPECT_EQ(parse.chunks[2].address, 0x800Cu);
}

struct Refusal {
  std::string name;
  Bytes file;
  std::string error;
};

std::vector<Refusal> refusals() {
  const LinkedSegment segment{0, 0x8000, 0x8000, 0x120, 0x120};
  return {
      {"SectionsGiveDifferentBytes",
       linked_elf(false, false,
                  {{0x100, 0x8100, 0x8100, 4, 4}, {0x110, 0x8101, 0x8101, 3, 3}},
                  {{".text", 0x100, {1, 2, 3, 4}, 0x8100},
                   {".fixup", 0x110, {2, 3, 9}, 0x8101}}),
       "section .fixup overlaps section .text at address 0x008103 with a different byte: 0x09, "
       "not 0x04"},
      {"SectionOutsideTheFile",
       linked_elf(true, false, {segment}, {{".text", 0x100, {1}, 0x8100, 1, 2, 0x10000}}),
       "section .text: its 65536 file bytes at offset 0x100 lie outside the file"},
      {"NoAllocatedSectionWithContents",
       linked_elf(false, true, {segment},
                  {{".bss", 0x100, {}, 0x8100, NOBITS, 2, 0x10}, {".note", 0x100, {1}, 0, 7, 0}}),
       "no loadable bytes (no allocated section with file contents)"},
      {"SectionBeyond24Bits",
       linked_elf(false, false, {}, {{".text", 0x100, {1}, 0x08000000}}),
       "section .text: data at 0x8000000 to 0x8000000 reach beyond the board's 24-bit "
       "addresses"},
  };
}

TEST(ElfSections, Refusals) {
  for (const Refusal& r : refusals()) {
    ProgramConversion conversion = program_record_stream(r.file, "p.elf");
    ASSERT_TRUE(conversion.error) << r.name;
    EXPECT_EQ(*conversion.error, "Error: File p.elf: " + r.error) << r.name;
  }
}

TEST(ElfSections, SameBytesFromTwoSectionsAreTakenOnce) {
  const Bytes file = linked_elf(false, false, {{0, 0x8000, 0x8000, 0x120, 0x120}},
                                {{".text", 0x100, {1, 2, 3, 4}, 0x8100},
                                 {".alias", 0x102, {3, 4}, 0x8102}});
  ProgramConversion conversion = program_record_stream(file, "p.elf");
  ASSERT_FALSE(conversion.error) << *conversion.error;
  EXPECT_EQ(conversion.stream, stream({record(0x008100, {1, 2, 3, 4}), record(0, {})}));
}

TEST(ElfSections, SectionOutsideEverySegmentGoesToItsOwnAddress) {
  // No program headers at all, as in a file linked without them.
  const Bytes file = linked_elf(true, true, {}, {{".text", 0x100, {1, 2}, 0x9000}});
  ProgramConversion conversion = program_record_stream(file, "p.elf");
  ASSERT_FALSE(conversion.error) << *conversion.error;
  EXPECT_EQ(conversion.stream, stream({record(0x009000, {1, 2}), record(0, {})}));
}

}  // namespace
}  // namespace qor::testing
