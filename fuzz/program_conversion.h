// The property the three converted formats share: what the conversion
// accepts, the Z-bin loader accepts and walks to the same bytes.
//   - the parser and the conversion agree: the conversion refuses exactly
//     when the parse does, when two chunks give different bytes for one
//     address (the same bytes twice are taken once), when data reach beyond
//     24 bits or when there is no byte; a refusal is one line that names the
//     file;
//   - an accepted stream walks, with the memory upload's two length bytes,
//     to records in rising address order, none empty, none longer than
//     65535, all below 2^24, ended by a zero-length record at 000000 that is
//     the stream's last record; the flash walk reads the same lengths;
//   - those records hold exactly the bytes of the parsed chunks, address by
//     address;
//   - load_program, given the file, returns that stream for a memory write,
//     and convert_program converts it the same way; for a flash write it
//     takes the file exactly when the flash upload would take the Z-bin file
//     of that stream (the walk and the start test at 0x8000), and refuses it
//     with one line naming the file.
// Text formats (check_text_variants): a file reads the same, messages and
// all, after a byte order mark, with CR or CRLF line ends for LF, and with
// white space at the line ends.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "base/run_error.h"
#include "fuzz_check.h"
#include "program/program_chunk.h"
#include "program/program_file.h"
#include "program/program_format.h"
#include "program/zbin.h"

namespace qor::fuzz {

inline std::optional<Bytes> load_file(const std::string& path) {
  try {
    const std::optional<Bytes> converted = convert_program(path);
    Bytes stream = load_program(path, ProgramUse::memory_write);
    FUZZ_CHECK(converted && *converted == stream);
    return stream;
  } catch (const RunError& error) {
    FUZZ_CHECK(error.status() == 1 && std::string_view(error.what()).starts_with("Error: "));
    return std::nullopt;
  }
}

// `parse` is the format's parser; `format` the one detection must find.
template <typename Parse>
void check_conversion(const std::uint8_t* data, std::size_t size, ProgramFormat format,
                      Parse parse) {
  const Bytes file(data, data + size);
  if (detect_program_format(file) != format) return;
  const ChunkParse chunks = parse(file);
  const ProgramConversion conversion = program_record_stream(file, "f");
  FUZZ_CHECK(conversion.format == format);

  std::map<std::uint64_t, std::uint8_t> expected;
  bool fault = chunks.error.has_value();
  std::size_t count = 0;
  for (const ProgramChunk& chunk : chunks.chunks) {
    for (std::size_t i = 0; i < chunk.data.size(); ++i) {
      const std::uint64_t address = chunk.address + i;
      const auto [held, inserted] = expected.emplace(address, chunk.data[i]);
      if (address >= 0x1000000 || (!inserted && held->second != chunk.data[i])) fault = true;
      ++count;
    }
  }
  if (count == 0) fault = true;
  FUZZ_CHECK(conversion.error.has_value() == fault);
  if (conversion.error) {
    FUZZ_CHECK(conversion.error->starts_with("Error: File f: "));
    FUZZ_CHECK(conversion.error->find('\n') == std::string::npos);
    FUZZ_CHECK(conversion.stream.empty());
    return;
  }

  const Bytes& stream = conversion.stream;
  const ZbinWalk memory = memory_records(stream);
  const ZbinWalk flash = flash_records(stream);
  FUZZ_CHECK(!memory.error);
  std::map<std::uint64_t, std::uint8_t> walked;
  std::uint64_t end = 0;
  for (const ZbinRecord& record : memory.records) {
    FUZZ_CHECK(record.length > 0 && record.length <= 65535);
    FUZZ_CHECK(record.address_value() >= end);
    FUZZ_CHECK(record.address_value() + record.length <= 0x1000000);
    FUZZ_CHECK(stream[record.offset + 5] == 0);  // the high length byte
    end = record.address_value() + record.length;
    for (std::size_t i = 0; i < record.length; ++i)
      walked.emplace(record.address_value() + i, record.data[i]);
  }
  FUZZ_CHECK(walked == expected);
  // The end record is the last six bytes, all zero.
  FUZZ_CHECK(stream.size() >= 6);
  const std::size_t end_at = stream.size() - 6;
  for (std::size_t i = end_at; i < stream.size(); ++i) FUZZ_CHECK(stream[i] == 0);
  const std::size_t walked_size = memory.records.empty()
                                      ? 0
                                      : memory.records.back().offset + 6 +
                                            memory.records.back().length;
  FUZZ_CHECK(walked_size == end_at);
  // The flash walk takes a prefix of the same records (it stops below 0x8000
  // or refuses one outside the image).
  FUZZ_CHECK(flash.records.size() <= memory.records.size());
  for (std::size_t i = 0; i < flash.records.size(); ++i)
    FUZZ_CHECK(flash.records[i].offset == memory.records[i].offset &&
               flash.records[i].length == memory.records[i].length);

  static const std::string path = "/tmp/qor-program-fuzz-" + std::to_string(::getpid());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  FUZZ_CHECK(load_file(path) == stream);

  // The flash upload's own rules on the Z-bin file of this stream.
  const bool flash_takes = !flash.error && stream[0] == 0x00 && stream[1] == 0x80;
  try {
    FUZZ_CHECK(load_program(path, ProgramUse::flash_write) == stream);
    FUZZ_CHECK(flash_takes);
  } catch (const RunError& error) {
    const std::string message = error.what();
    FUZZ_CHECK(!flash_takes);
    FUZZ_CHECK(error.status() == 1 && message.starts_with("Error: File " + path + ": "));
    FUZZ_CHECK(message.find('\n') == std::string::npos);
  }
}

// The conversion of `file` and of `variant` give the same result.
inline void check_same_reading(const Bytes& file, const Bytes& variant) {
  const ProgramConversion a = program_record_stream(file, "f");
  const ProgramConversion b = program_record_stream(variant, "f");
  FUZZ_CHECK(a.format == b.format && a.stream == b.stream && a.error == b.error);
}

// `end` for every "\n" of the file.
inline Bytes with_line_ends(const Bytes& file, std::string_view end) {
  Bytes out;
  for (std::uint8_t byte : file) {
    if (byte == '\n')
      out.insert(out.end(), end.begin(), end.end());
    else
      out.push_back(byte);
  }
  return out;
}

inline void check_text_variants(const std::uint8_t* data, std::size_t size, ProgramFormat format) {
  const Bytes file(data, data + size);
  if (detect_program_format(file) != format) return;
  static constexpr std::string_view BOM = "\xEF\xBB\xBF";
  if (!std::string_view(reinterpret_cast<const char*>(data), size).starts_with(BOM)) {
    Bytes marked(BOM.begin(), BOM.end());
    marked.insert(marked.end(), file.begin(), file.end());
    check_same_reading(file, marked);
  }
  if (std::find(file.begin(), file.end(), '\r') == file.end()) {
    check_same_reading(file, with_line_ends(file, "\r"));
    check_same_reading(file, with_line_ends(file, "\r\n"));
    check_same_reading(file, with_line_ends(file, " \t\n"));
  }
}

}  // namespace qor::fuzz
