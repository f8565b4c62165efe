// Intel HEX, S-record and ELF files converted into the Z-bin record stream:
// each case a small file and the records it must give, or the one-line
// refusal naming the line or segment. ELF sections: elf_file_test.cpp.
#include "program/program_format.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_file_builder.h"
#include "support/zbin_builder.h"

namespace qor::testing {
namespace {

// Ends both kinds of upload: its zero length stops the memory walk, and its address 0, being below
// 0x8000, stops the flash walk. It therefore closes the expected stream of each converted HEX,
// S-record or ELF file.
const Bytes END = record(0, {});

// An empty `error` means the file must convert and `stream` is compared. Otherwise only the
// message is compared, which is why refusals leave `stream` as {}. `name` becomes part of the
// test's name, so it must be unique and hold only letters, digits or underscores.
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
    // A HEX record holds a 16-bit offset, hence the cast. A full window of 0x10000 bytes from
    // offset 0 does not wrap, since its last line starts at 0xFFF0; going further needs a new base
    // record from the caller.
    lines += hex_line(0, static_cast<std::uint16_t>(offset + at),
                      Bytes(first, first + std::min<std::ptrdiff_t>(16, data.end() - first)));
  }
  return lines;
}

// The rows are whole files held in memory, so nothing is read from disk; the p in the messages is
// just the name the test passes in. Many refusals put a sound line first, so that the format is
// recognised and the reported line number is really counted.
std::vector<Case> cases() {
  const std::string eof = ":00000001FF\n";
  std::vector<Case> c;
  c.push_back({"HexOneLine", text(":0380000001020377\n:00000001FF\n"),
               stream({record(0x008000, {1, 2, 3}), END}), ""});
  c.push_back({"HexLowerCaseAndCrLf", text(":0380000001020377\r\n:00000001ff\r\n"),
               stream({record(0x008000, {1, 2, 3}), END}), ""});
  // The line at 0x1000 holds two bytes and so ends where the line at 0x1002 begins: three bytes,
  // one record. Nothing covers 0x1003 to 0x100F, and that gap must start a new record instead of
  // being filled.
  c.push_back({"HexContiguousLinesMergeGapSplits",
               text(hex_line(0, 0x1000, {1, 2}) + hex_line(0, 0x1002, {3}) +
                    hex_line(0, 0x1010, {4}) + eof),
               stream({record(0x001000, {1, 2, 3}), record(0x001010, {4}), END}), ""});
  c.push_back({"HexLinesOutOfOrderComeInAddressOrder",
               text(hex_line(0, 0x2000, {9}) + hex_line(0, 0x1000, {8}) + eof),
               stream({record(0x001000, {8}), record(0x002000, {9}), END}), ""});
  // Type 04 gives the upper 16 bits of the address: 0x0012 shifted left by 16, plus 0x3456, is
  // 0x123456.
  c.push_back({"HexLinearBaseType04",
               text(hex_line(4, 0, {0x00, 0x12}) + hex_line(0, 0x3456, {7}) + eof),
               stream({record(0x123456, {7}), END}), ""});
  // Type 02 gives a segment that is multiplied by 16: 0x1000 becomes 0x010000, and offset 0x0010
  // makes 0x010010.
  c.push_back({"HexSegmentBaseType02",
               text(hex_line(2, 0, {0x10, 0x00}) + hex_line(0, 0x0010, {7}) + eof),
               stream({record(0x010010, {7}), END}), ""});
  // With a segment base the offset wraps at 64 KiB. Bytes 1 and 2 go to 0x01FFFE and 0x01FFFF,
  // then the offset returns to 0 and bytes 3 and 4 land at 0x010000, so one line yields two
  // records.
  c.push_back({"HexSegmentOffsetWrapsWithinSegment",
               text(hex_line(2, 0, {0x10, 0x00}) + hex_line(0, 0xFFFE, {1, 2, 3, 4}) + eof),
               stream({record(0x010000, {3, 4}), record(0x01FFFE, {1, 2}), END}), ""});
  // Start addresses (types 03 and 05) have no place in the record stream. The type 03 line must
  // not act as a base either: the data after it stay at 0x000010.
  c.push_back({"HexStartAddressesIgnored",
               text(hex_line(3, 0, {0, 0, 0x12, 0x34}) + hex_line(0, 0x10, {5}) +
                    hex_line(5, 0, {0, 0, 0x80, 0}) + eof),
               stream({record(0x000010, {5}), END}), ""});
  c.push_back({"HexEmptyLinesSkippedAndTextAfterEndIgnored",
               text(hex_line(0, 0x10, {5}) + "\n" + eof + "anything\n"),
               stream({record(0x000010, {5}), END}), ""});
  {
    // The run crosses a 64 KiB bank, so the file needs two base records: 65536 bytes under the
    // first and the other 4464 under the second.
    const Bytes data = counting(70000, 3);
    const auto at = [&](std::size_t i) { return data.begin() + static_cast<std::ptrdiff_t>(i); };
    // A record may hold at most 65535 bytes because a memory upload reads only the two low length
    // bytes: 65536 would be 00 00 01 there, a zero length that ends the walk. The bank change
    // itself must not split the run, so the second record starts at 0x01FFFF, with 4465 bytes.
    c.push_back({"HexLongRunSplitAt65535",
                 text(hex_line(4, 0, {0x00, 0x01}) + hex_run(0, Bytes(at(0), at(0x10000))) +
                      hex_line(4, 0, {0x00, 0x02}) + hex_run(0, Bytes(at(0x10000), data.end())) +
                      eof),
                 stream({record(0x010000, Bytes(at(0), at(65535))),
                         record(0x01FFFF, Bytes(at(65535), data.end())), END}), ""});
  }
  // The last argument of hex_line spoils the checksum by that amount. The bytes 01 00 11 00 06 add
  // up to 0x18, whose two's complement is 0xE8; one more gives the 0xE9 reported.
  c.push_back({"HexBadChecksumNamesLine",
               text(hex_line(0, 0x10, {5}) + hex_line(0, 0x11, {6}, 1) + eof), {},
               "Error: File p: line 2: bad checksum 0xE9, the record needs 0xE8"});
  c.push_back({"HexOverlapNamesBothLines",
               text(hex_line(0, 0x1000, {1, 2, 3}) + hex_line(0, 0x2000, {4}) +
                    hex_line(0, 0x1002, {9}) + eof),
               {},
               "Error: File p: line 3 overlaps line 1 at address 0x001002 with a different byte: "
               "0x09, not 0x03"});
  // Under a linear base the address runs on past offset 0xFFFF, unlike the segment case above. The
  // first byte still fits at 0xFFFFFF, the second would need 0x1000000, and the whole line is
  // refused rather than cut.
  c.push_back({"HexBeyond24Bits",
               text(hex_line(4, 0, {0x00, 0xFF}) + hex_line(0, 0xFFFF, {1, 2}) + eof), {},
               "Error: File p: line 2: data at 0xFFFFFF to 0x1000000 reach beyond the board's "
               "24-bit addresses"});
  c.push_back({"HexWithoutEndRecord", text(hex_line(0, 0x10, {5})), {},
               "Error: File p: no end-of-file record (type 01): the file ends without one"});
  c.push_back({"HexUnknownType", text(hex_line(6, 0, {}) + eof), {},
               "Error: File p: line 1: unknown record type 06"});
  // Five bytes is a record without data: the count, two offset bytes, the type and the checksum.
  c.push_back({"HexLineCutShort", text(hex_line(0, 0x10, {5}) + ":0100\n" + eof), {},
               "Error: File p: line 2 is cut short: 2 bytes, a record has at least 5"});
  c.push_back({"HexLineWithoutColon", text(hex_line(0, 0x10, {5}) + "0100\n" + eof), {},
               "Error: File p: line 2 is not an Intel HEX record: it does not start with ':'"});
  // Columns count from 1 and include the colon, so the eight digits before the G fill columns 2 to
  // 9.
  c.push_back({"HexNotAHexDigit", text(hex_line(0, 0x10, {5}) + ":01001100G6E8\n" + eof), {},
               "Error: File p: line 2: 'G' at column 10 is not a hex digit"});
  // The literal is split after \x01 because a hex escape takes in as many hex digits as follow,
  // and E8 would become part of it. An unprintable character is reported by its value, not as a
  // quoted character.
  c.push_back({"HexControlCharacter", text(hex_line(0, 0x10, {5}) + ":0100110006\x01" "E8\n" + eof),
               {}, "Error: File p: line 2: byte 0x01 at column 12 is not a hex digit"});
  c.push_back({"HexOddDigits", text(hex_line(0, 0x10, {5}) + ":01001100060E8\n" + eof), {},
               "Error: File p: line 2: an odd number of hex digits (13)"});
  // The checksum is right for these bytes (they add up to 0x18, so 0xE8), which leaves the count
  // as the only fault.
  c.push_back({"HexCountAboveTheLine", text(":0300100005E8\n" + eof), {},
               "Error: File p: line 1: the count says 3 data bytes, the line holds 1"});
  // Here the checksum is wrong as well, since the bytes add up to 0x1B and would need 0xE5. The
  // message must still be about the count, which explains more than a checksum taken over a
  // misread line.
  c.push_back({"HexCountBelowTheLine", text(":000010000506E8\n" + eof), {},
               "Error: File p: line 1: the count says 0 data bytes, the line holds 2"});
  c.push_back({"HexWithoutData", text(eof), {}, "Error: File p: no data bytes"});

  // The text of the S0 header is not loaded, and the S5 record carries its count, 2, in the
  // address field. That count covers the two S1 lines and not the header.
  c.push_back({"SrecS1WithHeaderCountAndEnd",
               text(srec_line(0, 0, 2, text("hello")) + srec_line(1, 0x1000, 2, {1, 2}) +
                    srec_line(1, 0x1002, 2, {3}) + srec_line(5, 2, 2, {}) +
                    srec_line(9, 0x1000, 2, {})),
               stream({record(0x001000, {1, 2, 3}), END}), ""});
  // The third argument is the width of the address in bytes: 3 for S2, 4 for S3. Both kinds may
  // stand in one file.
  c.push_back({"SrecS2AndS3Addresses",
               text(srec_line(2, 0x123456, 3, {7}) + srec_line(3, 0x00ABCDEF, 4, {8}) +
                    srec_line(7, 0, 4, {})),
               stream({record(0x123456, {7}), record(0xABCDEF, {8}), END}), ""});
  // A missing end record is accepted here, while an Intel HEX file without one is refused.
  c.push_back({"SrecWithoutEndRecord", text(srec_line(1, 0x10, 2, {5})),
               stream({record(0x000010, {5}), END}), ""});
  c.push_back({"SrecS3Beyond24Bits", text(srec_line(3, 0x01000000, 4, {1})), {},
               "Error: File p: line 1: data at 0x1000000 to 0x1000000 reach beyond the board's "
               "24-bit addresses"});
  // S-records use the ones' complement: 04 00 11 06 add up to 0x1B, which needs 0xE4, and the
  // spoiled line has 0xE5.
  c.push_back({"SrecBadChecksumNamesLine",
               text(srec_line(1, 0x10, 2, {5}) + srec_line(1, 0x11, 2, {6}, 1)), {},
               "Error: File p: line 2: bad checksum 0xE5, the record needs 0xE4"});
  c.push_back({"SrecOverlap", text(srec_line(1, 0x10, 2, {5, 6}) + srec_line(1, 0x11, 2, {7})),
               {},
               "Error: File p: line 2 overlaps line 1 at address 0x000011 with a different byte: "
               "0x07, not 0x06"});
  c.push_back({"SrecReservedS4", text(srec_line(1, 0x10, 2, {5}) + srec_line(4, 0, 2, {})), {},
               "Error: File p: line 2: unknown record type S4"});

  // Header layout depends on the class and field order on the byte order, so the same segments
  // must give the same records in all four combinations.
  for (bool is64 : {false, true}) {
    for (bool big : {false, true}) {
      std::string name = fmt::format("Elf{}{}", is64 ? 64 : 32, big ? "BigEndian" : "LittleEndian");
      // Only bytes present in the file count. The first segment claims 0x100 bytes of memory but
      // supplies four, so the last one at 0x008004 neither overlaps it nor leaves a gap, and the
      // two merge into one record.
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
  c.push_back({"ElfSegmentsOverlap",
               elf_file(true, false, {{1, 0x8000, {1, 2, 3}}, {1, 0x8002, {4}}}), {},
               "Error: File p: segment 1 overlaps segment 0 at address 0x008002 with a different "
               "byte: 0x04, not 0x03"});
  // The fifth field replaces the segment's file offset. Segment numbers in messages start at 0, so
  // the second segment is segment 1.
  c.push_back({"ElfSegmentOutsideFile",
               elf_file(false, true, {{1, 0x8000, {1}}, {1, 0x9000, {2}, 0, 0x1000}}), {},
               "Error: File p: segment 1: its 1 file bytes at offset 0x1000 lie outside the file"});
  c.push_back({"ElfBeyond24Bits", elf_file(false, false, {{1, 0x08000000, {1}}}), {},
               "Error: File p: segment 0: data at 0x8000000 to 0x8000000 reach beyond the "
               "board's 24-bit addresses"});

  // Files as other tools and editors write them: a byte order mark, blank
  // lines first, white space at line ends, CR-only or CRLF line ends.
  {
    const std::string hex = hex_line(0, 0x1000, {1, 2}) + hex_line(0, 0x1002, {3}) + eof;
    const std::string srec = srec_line(0, 0, 2, text("h")) + srec_line(1, 0x1000, 2, {1, 2}) +
                             srec_line(1, 0x1002, 2, {3}) + srec_line(9, 0, 2, {});
    const Bytes records = stream({record(0x001000, {1, 2, 3}), END});
    // Replaces each newline by `end`, which lets one well-formed file serve every variant below;
    // all of them must give the same `records`.
    auto line_ends = [](std::string s, std::string_view end) {
      std::string out;
      for (char ch : s) out += ch == '\n' ? std::string(end) : std::string(1, ch);
      return out;
    };
    for (const auto& [format, file] : {std::pair{"Hex", hex}, std::pair{"Srec", srec}}) {
      const std::string f = file;
      c.push_back(
          {fmt::format("{}AfterByteOrderMark", format), text("\xEF\xBB\xBF" + f), records, ""});
      c.push_back({fmt::format("{}AfterBlankLines", format), text("\n \t\r\n" + f), records, ""});
      c.push_back({fmt::format("{}WithTrailingSpace", format), text(line_ends(f, " \t\n")), records,
                   ""});
      c.push_back({fmt::format("{}WithCrLineEnds", format), text(line_ends(f, "\r")), records, ""});
      c.push_back({fmt::format("{}WithCrLfLineEnds", format), text(line_ends(f, "\r\n")), records,
                   ""});
      // The two CRs after the byte order mark are blank lines of their own, so the mark, blank
      // lines, trailing spaces and CR line ends are all met in one file.
      c.push_back({fmt::format("{}AllOfThem", format),
                   text("\xEF\xBB\xBF\r\r" + line_ends(f, "  \r")), records, ""});
    }
    // Line numbers count every kind of line end, and a byte order mark is
    // not a line.
    c.push_back({"HexCrLineNumbers",
                 text(line_ends("\n" + hex_line(0, 0x10, {5}) + hex_line(0, 0x11, {6}, 1) + eof,
                                "\r")),
                 {}, "Error: File p: line 3: bad checksum 0xE9, the record needs 0xE8"});
    c.push_back({"SrecByteOrderMarkLineNumbers",
                 text("\xEF\xBB\xBF" + srec_line(1, 0x10, 2, {5}, 1)), {},
                 "Error: File p: line 1: bad checksum 0xE7, the record needs 0xE6"});
    // A first line cut short is still known by its shape, and refused for
    // what it is.
    c.push_back({"HexFirstLineCutShort", text(":1000\n"), {},
                 "Error: File p: line 1 is cut short: 2 bytes, a record has at least 5"});
  }

  // Some tools write a record twice: the same bytes at the same address are
  // taken once; only different bytes are refused.
  c.push_back({"HexSameLineTwice",
               text(hex_line(0, 0x1000, {1, 2, 3}) + hex_line(0, 0x1000, {1, 2, 3}) + eof),
               stream({record(0x001000, {1, 2, 3}), END}), ""});
  // The four lines overlap in several ways but agree on every shared byte, so 0x1000 to 0x1004
  // come out once, as 1 to 5.
  c.push_back({"HexEqualBytesOverlapInPart",
               text(hex_line(0, 0x1001, {2, 3, 4}) + hex_line(0, 0x1000, {1, 2}) +
                    hex_line(0, 0x1000, {1, 2, 3, 4, 5}) + hex_line(0, 0x1002, {3}) + eof),
               stream({record(0x001000, {1, 2, 3, 4, 5}), END}), ""});
  c.push_back({"HexOverlapAcrossTwoLinesNamesTheOneThatDiffers",
               text(hex_line(0, 0x1000, {1, 2}) + hex_line(0, 0x1002, {3, 4}) +
                    hex_line(0, 0x1001, {2, 3, 9}) + eof),
               {},
               "Error: File p: line 3 overlaps line 2 at address 0x001003 with a different byte: "
               "0x09, not 0x04"});
  // The line blamed is the later one in the file, even though its data start at the lower address.
  c.push_back({"HexOverlapLaterLineAtLowerAddress",
               text(hex_line(0, 0x1002, {3, 4}) + hex_line(0, 0x1000, {1, 2, 3, 5}) + eof), {},
               "Error: File p: line 2 overlaps line 1 at address 0x001003 with a different byte: "
               "0x05, not 0x04"});
  c.push_back({"SrecSameBytesTwice",
               text(srec_line(1, 0x10, 2, {5, 6}) + srec_line(1, 0x11, 2, {6})),
               stream({record(0x000010, {5, 6}), END}), ""});

  // The board's addresses end at 0xFFFFFF, which data may still reach.
  c.push_back({"HexEndsAtTheLastBoardAddress",
               text(hex_line(4, 0, {0x00, 0xFF}) + hex_line(0, 0xFFFC, {1, 2, 3, 4}) + eof),
               stream({record(0xFFFFFC, {1, 2, 3, 4}), END}), ""});
  c.push_back({"SrecByteAtTheLastBoardAddress", text(srec_line(3, 0x00FFFFFF, 4, {9})),
               stream({record(0xFFFFFF, {9}), END}), ""});

  // S-records: the end record ends the file; a record count must match.
  c.push_back({"SrecDataAfterEndRecord",
               text(srec_line(1, 0x10, 2, {5}) + srec_line(9, 0, 2, {}) + "\n" +
                    srec_line(1, 0x20, 2, {6})),
               {}, "Error: File p: line 4: data after the end record (line 2)"});
  // The end record need not match the data records' address width: S8 closes S1 data here.
  c.push_back({"SrecBlankLinesAfterEndRecord",
               text(srec_line(1, 0x10, 2, {5}) + srec_line(8, 0, 3, {}) + "\n  \n"),
               stream({record(0x000010, {5}), END}), ""});
  c.push_back({"SrecCountBelowTheRecords",
               text(srec_line(1, 0x10, 2, {5}) + srec_line(1, 0x11, 2, {6}) +
                    srec_line(5, 1, 2, {}) + srec_line(9, 0, 2, {})),
               {}, "Error: File p: line 3: the S5 record counts 1 data records, the file holds 2 "
                   "before it"});
  // 65537 is 0x010001, whose low 16 bits are 1, the true number of records. Keeping only 16 bits
  // of an S6 count would let this file through.
  c.push_back({"SrecS6CountAboveTheRecords",
               text(srec_line(1, 0x10, 2, {5}) + srec_line(6, 0x010001, 3, {})), {},
               "Error: File p: line 2: the S6 record counts 65537 data records, the file holds 1 "
               "before it"});
  // The S1 record without data still counts as a data record, so 2 is right although only one byte
  // is loaded.
  c.push_back({"SrecS6CountMatches",
               text(srec_line(1, 0x10, 2, {5}) + srec_line(1, 0x20, 2, {}) +
                    srec_line(6, 2, 3, {}) + srec_line(7, 0, 4, {})),
               stream({record(0x000010, {5}), END}), ""});

  // S-records: which rule a line breaks.
  {
    const std::string first = srec_line(1, 0x10, 2, {5});
    const std::pair<std::string, std::string> broken[] = {
        {"X1040010052E", "line 2 is not an S-record: it does not start with 'S'"},
        {"S", "line 2 is cut short: it ends after the S"},
        {"Sx040010052E", "line 2: 'x' at column 2 is not a record type digit"},
        {"S1040010Z52E", "line 2: 'Z' at column 9 is not a hex digit"},
        {"S104001052E", "line 2: an odd number of hex digits (9)"},
        {"S10300", "line 2 is cut short: 2 bytes, an S1 record has at least 4"},
        {"S10500100526", "line 2: the count says 5 bytes after it, the line holds 4"},
    };
    // The index keeps the test names unique; the rows have no names of their own.
    for (std::size_t i = 0; i < std::size(broken); ++i)
      c.push_back({fmt::format("SrecBrokenLine{}", i), text(first + broken[i].first + "\n"), {},
                   "Error: File p: " + broken[i].second});
  }

  // The signature is dropped and the rest is passed on unjudged: three bytes are not even a whole
  // record header. Broken records are found later, by the upload walks.
  c.push_back({"ZbinKeptAsItStands", text("Z\x01\x02\x03"), {1, 2, 3}, ""});
  // The first line that is not blank decides the format, so the valid HEX line further down does
  // not help.
  c.push_back({"OtherTextIsNotAProgram", text("hello\n:0380000001020377\n"), {},
               "Error: File is not a Z-bin file"});
  c.push_back({"ColonWithoutRecordShape", text(":not hex\n"), {},
               "Error: File is not a Z-bin file"});
  c.push_back({"LowerCaseZ", text("z\x01"), {}, "Error: File is not a Z-bin file"});
  c.push_back({"Empty", {}, {}, "Error: File is not a Z-bin file"});
  return c;
}

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of a dump of the whole struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ProgramFormatTest : public ::testing::TestWithParam<Case> {};

// The ASSERTs stop the case before a missing error is dereferenced, and before a stream is
// compared when the conversion was refused.
TEST_P(ProgramFormatTest, ConvertsOrRefuses) {
  const Case& c = GetParam();
  ProgramConversion conversion = program_record_stream(c.file, "p");
  if (c.error.empty()) {
    ASSERT_FALSE(conversion.error) << *conversion.error;
    EXPECT_EQ(conversion.stream, c.stream);
  } else {
    ASSERT_TRUE(conversion.error);
    EXPECT_EQ(*conversion.error, c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ProgramFormatTest, ::testing::ValuesIn(cases()),
                         [](const auto& param_info) { return param_info.param.name; });

// Text formats need the shape of a record and not just their first letter, as the S9 line of plain
// words shows. Z-bin and ELF are known by their leading bytes alone, whatever follows.
TEST(ProgramFormatDetection, ByContentOnly) {
  EXPECT_EQ(detect_program_format(text(":00000001FF\n")), ProgramFormat::intel_hex);
  EXPECT_EQ(detect_program_format(text("S9030000FC\n")), ProgramFormat::srec);
  EXPECT_EQ(detect_program_format(text("\x7F" "ELF")), ProgramFormat::elf);
  EXPECT_EQ(detect_program_format(text("Z")), ProgramFormat::zbin);
  EXPECT_EQ(detect_program_format(text("S9 not a record")), ProgramFormat::unknown);
}

}  // namespace
}  // namespace qor::testing
