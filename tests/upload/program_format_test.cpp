// Intel HEX, S-record and ELF files converted into the Z-bin record stream:
// each case a small file and the records it must give, or the one-line
// refusal naming the line or segment.
#include "upload/program_format.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/zbin_builder.h"

namespace qor::testing {
namespace {

// The zero-length record at address 0 that closes each stream converted from HEX, S-record or ELF
// input in the cases below.
const Bytes END = record(0, {});

// A string literal reaches this through string_view, which measures it up to the first NUL, so a
// literal with a zero byte inside would be cut short there.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// ":LLAAAATT<data>CC" with its checksum (or a wrong one when asked).
std::string hex_line(std::uint8_t type, std::uint16_t offset, const Bytes& data,
                     int checksum_error = 0) {
  // The length is a single byte, so data must stay within 255 bytes; hex_run passes at most 16 per
  // line.
  Bytes bytes{static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(offset >> 8),
              static_cast<std::uint8_t>(offset), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  std::uint8_t sum = 0;
  for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  // Two's complement of the sum, so that all bytes with the checksum add up to 0 modulo 256. For
  // 03 80 00 00 01 02 03 the sum is 0x89 and the checksum 0x77.
  bytes.push_back(static_cast<std::uint8_t>(-sum + checksum_error));
  std::string line = ":";
  for (std::uint8_t b : bytes) line += fmt::format("{:02X}", b);
  return line + "\n";
}

// "S<type><count><address><data><checksum>" with `address_size` address bytes.
std::string srec_line(int type, std::uint32_t address, std::size_t address_size,
                      const Bytes& data, int checksum_error = 0) {
  // The count covers the address, the data and the checksum byte, but not itself: an S9 line with
  // a 2-byte address and no data counts 3.
  Bytes bytes{static_cast<std::uint8_t>(address_size + data.size() + 1)};
  // Most significant address byte first. The decrement sits in the condition because i is unsigned
  // and a test for i >= 0 would never end the loop.
  for (std::size_t i = address_size; i-- > 0;)
    bytes.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
  bytes.insert(bytes.end(), data.begin(), data.end());
  std::uint8_t sum = 0;
  for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  // One's complement here, unlike the HEX line: the bytes of S9030000 add up to 0x03, which gives
  // the checksum FC.
  bytes.push_back(static_cast<std::uint8_t>(~sum + checksum_error));
  std::string line = fmt::format("S{}", type);
  for (std::uint8_t b : bytes) line += fmt::format("{:02X}", b);
  return line + "\n";
}

// An ELF file written field by field: the file header, the program header
// table right after it, then each segment's file bytes.
struct Segment {
  std::uint32_t type = 1;  // PT_LOAD
  std::uint64_t paddr = 0;
  Bytes data;
  std::uint64_t extra_memory = 0;     // memsz beyond the file bytes (.bss)
  // Only the offset in the program header changes; the bytes themselves are still appended in
  // their normal place. Zero means no override, so offset 0 cannot be asked for.
  std::uint64_t offset_override = 0;  // non-zero: a file offset that lies
};

Bytes elf_file(bool is64, bool big_endian, const std::vector<Segment>& segments) {
  Bytes f;
  // Appends the low `size` bytes of the value in the file's byte order: put(0x28, 2) gives 28 00
  // in a little-endian file and 00 28 in a big-endian one. The order of the calls is the file
  // layout, so none may be moved.
  auto put = [&](std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      std::size_t shift = big_endian ? size - 1 - i : i;
      f.push_back(static_cast<std::uint8_t>(value >> (8 * shift)));
    }
  };
  const std::size_t word = is64 ? 8 : 4;
  const std::size_t header = is64 ? 64 : 52, entry = is64 ? 56 : 32;
  // The identification bytes are written singly because they have no byte order: a reader learns
  // from them the word size and byte order it needs for the fields after them.
  f = {0x7F, 'E', 'L', 'F', static_cast<std::uint8_t>(is64 ? 2 : 1),
       static_cast<std::uint8_t>(big_endian ? 2 : 1), 1, 0};
  f.resize(16, 0);
  put(2, 2);             // e_type: executable
  put(0x28, 2);          // e_machine
  put(1, 4);             // e_version
  put(0xDEAD00, word);   // e_entry: not used
  put(header, word);     // e_phoff
  put(0, word);          // e_shoff
  put(0, 4);             // e_flags
  put(header, 2);        // e_ehsize
  put(entry, 2);         // e_phentsize
  put(segments.size(), 2);
  put(0, 2);  // e_shentsize
  put(0, 2);  // e_shnum
  put(0, 2);  // e_shstrndx
  // The first segment's bytes follow the last program header. With four segments that is 52 + 4 *
  // 32 = 180 in a 32-bit file and 64 + 4 * 56 = 288 in a 64-bit one.
  std::uint64_t data_at = header + entry * segments.size();
  for (const Segment& s : segments) {
    const std::uint64_t offset = s.offset_override ? s.offset_override : data_at;
    // Kept different from the physical address so that a conversion reading the wrong field fails:
    // 0x8000 would turn into 0x20008000, which is beyond 24 bits.
    const std::uint64_t vaddr = s.paddr + 0x20000000;  // the physical address counts
    put(s.type, 4);
    // The two classes place this field differently: right after the type in 64-bit headers, after
    // the memory size in 32-bit ones. Hence the two conditional writes, of which exactly one runs
    // per segment.
    if (is64) put(5, 4);  // p_flags
    put(offset, word);
    put(vaddr, word);
    put(s.paddr, word);
    put(s.data.size(), word);
    put(s.data.size() + s.extra_memory, word);
    if (!is64) put(5, 4);  // p_flags
    put(4, word);          // p_align
    // Advances even when the offset was overridden, since the loop below still writes these bytes
    // and later segments must point past them.
    data_at += s.data.size();
  }
  for (const Segment& s : segments) f.insert(f.end(), s.data.begin(), s.data.end());
  return f;
}

// An empty error marks a case that must convert; otherwise the stream is not compared. The cases
// fill the fields by position, so their order matters.
struct Case {
  std::string name;
  Bytes file;
  Bytes stream;       // expected records
  std::string error;  // or the expected refusal
};

// 16-byte data lines from `offset` on (wrapping within the 64 KiB window).
std::string hex_run(std::uint16_t offset, const Bytes& data) {
  std::string lines;
  for (std::size_t at = 0; at < data.size(); at += 16) {
    const auto first = data.begin() + static_cast<std::ptrdiff_t>(at);
    // The cast makes the offset wrap at 0x10000 without changing the base, so a run that goes on
    // past the window needs a new base line from the caller. The minimum keeps a last line shorter
    // than 16 bytes inside the data.
    lines += hex_line(0, static_cast<std::uint16_t>(offset + at),
                      Bytes(first, first + std::min<std::ptrdiff_t>(16, data.end() - first)));
  }
  return lines;
}

std::vector<Case> cases() {
  const std::string eof = ":00000001FF\n";
  std::vector<Case> c;
  c.push_back({"HexOneLine", text(":0380000001020377\n:00000001FF\n"),
               stream({record(0x008000, {1, 2, 3}), END}), ""});
  c.push_back({"HexLowerCaseAndCrLf", text(":0380000001020377\r\n:00000001ff\r\n"),
               stream({record(0x008000, {1, 2, 3}), END}), ""});
  // The first two lines fill 0x1000 to 0x1002 without a hole and become one record; 0x1010 starts
  // a new one.
  c.push_back({"HexContiguousLinesMergeGapSplits",
               text(hex_line(0, 0x1000, {1, 2}) + hex_line(0, 0x1002, {3}) +
                    hex_line(0, 0x1010, {4}) + eof),
               stream({record(0x001000, {1, 2, 3}), record(0x001010, {4}), END}), ""});
  c.push_back({"HexLinesOutOfOrderComeInAddressOrder",
               text(hex_line(0, 0x2000, {9}) + hex_line(0, 0x1000, {8}) + eof),
               stream({record(0x001000, {8}), record(0x002000, {9}), END}), ""});
  // Type 04 gives the upper 16 address bits: 0x0012 shifted left by 16, plus 0x3456, is 0x123456.
  c.push_back({"HexLinearBaseType04",
               text(hex_line(4, 0, {0x00, 0x12}) + hex_line(0, 0x3456, {7}) + eof),
               stream({record(0x123456, {7}), END}), ""});
  // Type 02 gives a base in units of 16 bytes: 0x1000 * 16 + 0x0010 = 0x010010.
  c.push_back({"HexSegmentBaseType02",
               text(hex_line(2, 0, {0x10, 0x00}) + hex_line(0, 0x0010, {7}) + eof),
               stream({record(0x010010, {7}), END}), ""});
  // The offsets run FFFE, FFFF, 0000, 0001 over base 0x10000, so one line yields two pieces, and
  // the wrapped bytes 3 and 4 come first in address order.
  c.push_back({"HexSegmentOffsetWrapsWithinSegment",
               text(hex_line(2, 0, {0x10, 0x00}) + hex_line(0, 0xFFFE, {1, 2, 3, 4}) + eof),
               stream({record(0x010000, {3, 4}), record(0x01FFFE, {1, 2}), END}), ""});
  c.push_back({"HexStartAddressesIgnored",
               text(hex_line(3, 0, {0, 0, 0x12, 0x34}) + hex_line(0, 0x10, {5}) +
                    hex_line(5, 0, {0, 0, 0x80, 0}) + eof),
               stream({record(0x000010, {5}), END}), ""});
  c.push_back({"HexEmptyLinesSkippedAndTextAfterEndIgnored",
               text(hex_line(0, 0x10, {5}) + "\n" + eof + "anything\n"),
               stream({record(0x000010, {5}), END}), ""});
  {
    // 70000 bytes are more than one 64 KiB window and more than one record can hold, so both
    // limits are crossed, at different places.
    const Bytes data = counting(70000, 3);
    const auto at = [&](std::size_t i) { return data.begin() + static_cast<std::ptrdiff_t>(i); };
    // The window changes after 65536 bytes, the record after 65535. The second record therefore
    // starts at 0x010000 + 65535 = 0x01FFFF and takes the remaining 4465 bytes, the first of them
    // from the earlier window.
    c.push_back({"HexLongRunSplitAt65535",
                 text(hex_line(4, 0, {0x00, 0x01}) + hex_run(0, Bytes(at(0), at(0x10000))) +
                      hex_line(4, 0, {0x00, 0x02}) + hex_run(0, Bytes(at(0x10000), data.end())) +
                      eof),
                 stream({record(0x010000, Bytes(at(0), at(65535))),
                         record(0x01FFFF, Bytes(at(65535), data.end())), END}), ""});
  }
  c.push_back({"HexBadChecksumNamesLine",
               text(hex_line(0, 0x10, {5}) + hex_line(0, 0x11, {6}, 1) + eof), {},
               "Error: File p: line 2: bad checksum 0xE9, the record needs 0xE8"});
  c.push_back({"HexOverlapNamesBothLines",
               text(hex_line(0, 0x1000, {1, 2, 3}) + hex_line(0, 0x2000, {4}) +
                    hex_line(0, 0x1002, {9}) + eof),
               {}, "Error: File p: line 3 overlaps line 1 at address 0x001002"});
  // Under a type 04 base the address does not wrap as it does under type 02: the first byte takes
  // the last 24-bit address and the second goes past it.
  c.push_back({"HexBeyond24Bits",
               text(hex_line(4, 0, {0x00, 0xFF}) + hex_line(0, 0xFFFF, {1, 2}) + eof), {},
               "Error: File p: line 2: data at 0xFFFFFF to 0x1000000 reach beyond the board's "
               "24-bit addresses"});
  c.push_back({"HexWithoutEndRecord", text(hex_line(0, 0x10, {5})), {},
               "Error: File p: no end-of-file record (type 01): the file ends without one"});
  c.push_back({"HexUnknownType", text(hex_line(6, 0, {}) + eof), {},
               "Error: File p: line 1: unknown record type 06"});
  // The first line is sound and settles the format, so the broken second line is reported by
  // number and not as an unknown file.
  c.push_back({"HexBrokenLine", text(hex_line(0, 0x10, {5}) + ":0100\n" + eof), {},
               "Error: File p: line 2 is not an Intel HEX record"});
  c.push_back({"HexWithoutData", text(eof), {}, "Error: File p: no data bytes"});

  // The header, count and end records carry no program bytes. The 2 in the S5 address field is the
  // number of S1 records before it.
  c.push_back({"SrecS1WithHeaderCountAndEnd",
               text(srec_line(0, 0, 2, text("hello")) + srec_line(1, 0x1000, 2, {1, 2}) +
                    srec_line(1, 0x1002, 2, {3}) + srec_line(5, 2, 2, {}) +
                    srec_line(9, 0x1000, 2, {})),
               stream({record(0x001000, {1, 2, 3}), END}), ""});
  // An S3 address has 32 bits, but it is accepted as long as its top byte is zero.
  c.push_back({"SrecS2AndS3Addresses",
               text(srec_line(2, 0x123456, 3, {7}) + srec_line(3, 0x00ABCDEF, 4, {8}) +
                    srec_line(7, 0, 4, {})),
               stream({record(0x123456, {7}), record(0xABCDEF, {8}), END}), ""});
  // Unlike Intel HEX, S-records convert without an end record.
  c.push_back({"SrecWithoutEndRecord", text(srec_line(1, 0x10, 2, {5})),
               stream({record(0x000010, {5}), END}), ""});
  c.push_back({"SrecS3Beyond24Bits", text(srec_line(3, 0x01000000, 4, {1})), {},
               "Error: File p: line 1: data at 0x1000000 to 0x1000000 reach beyond the board's "
               "24-bit addresses"});
  c.push_back({"SrecBadChecksumNamesLine",
               text(srec_line(1, 0x10, 2, {5}) + srec_line(1, 0x11, 2, {6}, 1)), {},
               "Error: File p: line 2: bad checksum 0xE5, the record needs 0xE4"});
  c.push_back({"SrecOverlap", text(srec_line(1, 0x10, 2, {5, 6}) + srec_line(1, 0x11, 2, {7})),
               {}, "Error: File p: line 2 overlaps line 1 at address 0x000011"});
  c.push_back({"SrecReservedS4", text(srec_line(1, 0x10, 2, {5}) + srec_line(4, 0, 2, {})), {},
               "Error: File p: line 2: unknown record type S4"});

  // All four layouts must give the same record. The two loaded pieces join across the segments
  // between them, and the first one's 0x100 extra memory bytes, which reach over 0x8004, count
  // neither as data nor as an overlap.
  for (bool is64 : {false, true}) {
    for (bool big : {false, true}) {
      std::string name = fmt::format("Elf{}{}", is64 ? 64 : 32, big ? "BigEndian" : "LittleEndian");
      c.push_back({name,
                   elf_file(is64, big,
                            {{1, 0x008000, {1, 2, 3, 4}, 0x100},
                             {4, 0x000100, {0xEE}},    // a note: not loaded
                             {1, 0x009000, {}, 0x40},  // memory only: nothing to send
                             {1, 0x008004, {5, 6}}}),
                   stream({record(0x008000, {1, 2, 3, 4, 5, 6}), END}), ""});
    }
  }
  c.push_back({"ElfWithoutLoadableBytes", elf_file(false, false, {{1, 0x8000, {}, 0x10}}), {},
               "Error: File p: no loadable bytes (no PT_LOAD segment with file bytes)"});
  // Segments are numbered from 0 in table order, while lines in the text formats count from 1.
  c.push_back({"ElfSegmentsOverlap",
               elf_file(true, false, {{1, 0x8000, {1, 2, 3}}, {1, 0x8002, {4}}}), {},
               "Error: File p: segment 1 overlaps segment 0 at address 0x008002"});
  // The file is only 52 + 2 * 32 + 2 = 118 bytes long, so offset 0x1000 lies far behind its end.
  c.push_back({"ElfSegmentOutsideFile",
               elf_file(false, true, {{1, 0x8000, {1}}, {1, 0x9000, {2}, 0, 0x1000}}), {},
               "Error: File p: segment 1: its 1 file bytes at offset 0x1000 lie outside the file"});
  c.push_back({"ElfBeyond24Bits", elf_file(false, false, {{1, 0x08000000, {1}}}), {},
               "Error: File p: segment 0: data at 0x8000000 to 0x8000000 reach beyond the "
               "board's 24-bit addresses"});

  // Only the leading Z goes; the rest comes back byte for byte, with no END added.
  c.push_back({"ZbinKeptAsItStands", text("Z\x01\x02\x03"), {1, 2, 3}, ""});
  // The start of the file decides: a valid record on the second line does not make it a HEX file.
  c.push_back({"OtherTextIsNotAProgram", text("hello\n:0380000001020377\n"), {},
               "Error: File is not a Z-bin file"});
  c.push_back({"ColonWithoutRecordShape", text(":not hex\n"), {},
               "Error: File is not a Z-bin file"});
  c.push_back({"LowerCaseZ", text("z\x01"), {}, "Error: File is not a Z-bin file"});
  c.push_back({"Empty", {}, {}, "Error: File is not a Z-bin file"});
  return c;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failure would dump the fields' raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ProgramFormatTest : public ::testing::TestWithParam<Case> {};

TEST_P(ProgramFormatTest, ConvertsOrRefuses) {
  const Case& c = GetParam();
  // The "p" is the name that the expected refusals repeat as "File p".
  ProgramConversion conversion = program_record_stream(c.file, "p");
  if (c.error.empty()) {
    ASSERT_FALSE(conversion.error) << *conversion.error;
    EXPECT_EQ(conversion.stream, c.stream);
  } else {
    // An ASSERT, so that the test stops here before the next line dereferences a missing error.
    ASSERT_TRUE(conversion.error);
    EXPECT_EQ(*conversion.error, c.error);
  }
}

// The case names become part of the test names, so each must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Files, ProgramFormatTest, ::testing::ValuesIn(cases()),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(ProgramFormatDetection, ByContentOnly) {
  EXPECT_EQ(detect_program_format(text(":00000001FF\n")), ProgramFormat::intel_hex);
  EXPECT_EQ(detect_program_format(text("S9030000FC\n")), ProgramFormat::srec);
  // The literal is split because a hex escape takes every hex digit that follows: in one piece,
  // the E of ELF would become part of the escape.
  EXPECT_EQ(detect_program_format(text("\x7F" "ELF")), ProgramFormat::elf);
  EXPECT_EQ(detect_program_format(text("Z")), ProgramFormat::zbin);
  EXPECT_EQ(detect_program_format(text("S9 not a record")), ProgramFormat::unknown);
}

}  // namespace
}  // namespace qor::testing
