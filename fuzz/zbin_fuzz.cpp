// The Z-bin program file: its loading and validation, and the memory upload
// that follows from it.
//
// The first input byte holds the verbosity (0 to 2) and -x; the rest is the
// record stream (the file after its 'Z').
//
// Properties:
//   - memory_records and flash_records agree with an independent walk of the
//     format: the same records at the same offsets, or a refusal exactly
//     when the stream is empty, a header is cut short, data run past the
//     end, or (flash) a taken record reaches outside the 30000-byte image;
//     every record's data lie inside the stream; a refusal's message is one
//     line;
//   - load_program, given the file, returns the stream after the 'Z' and
//     refuses (status 1) exactly the files whose walk for the mode fails;
//   - a file the loader accepts for a memory write never makes the upload
//     read past the stream (the stream is an exact-size heap buffer under
//     AddressSanitizer), and the upload sends exactly, one write per token,
//     55 AA 02, the address, the two length bytes and the data of each
//     record, then with -x 55 AA 06 and the first record's address.
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "fuzz_check.h"
#include "program/program_file.h"
#include "program/zbin.h"
#include "support/fake_env.h"
#include "support/fake_port.h"
#include "upload/memory_upload.h"

namespace {

struct Expected {
  std::vector<std::size_t> offsets;
  std::vector<std::uint32_t> lengths;
  bool refused = false;
};

Expected reference_walk(const qor::Bytes& s, bool flash) {
  Expected e;
  if (s.empty()) return {{}, {}, true};
  std::size_t at = 0;
  while (at < s.size()) {
    if (s.size() - at < 6) return {e.offsets, e.lengths, true};
    const auto address = static_cast<std::uint32_t>(s[at] | s[at + 1] << 8 | s[at + 2] << 16);
    auto length = static_cast<std::uint32_t>(s[at + 3] | s[at + 4] << 8);
    if (flash) length |= static_cast<std::uint32_t>(s[at + 5] << 16);
    if (!flash && length == 0) break;
    if (flash && address < 0x8000) break;
    if (length > s.size() - at - 6) return {e.offsets, e.lengths, true};
    if (flash && (address - 0x8000 >= 30000 || address - 0x8000 + length > 30000))
      return {e.offsets, e.lengths, true};
    e.offsets.push_back(at);
    e.lengths.push_back(length);
    at += 6 + length;
  }
  return e;
}

void check_walk(const qor::Bytes& stream, const qor::ZbinWalk& walk, const Expected& e) {
  FUZZ_CHECK(walk.error.has_value() == e.refused);
  FUZZ_CHECK(walk.records.size() == e.offsets.size());
  for (std::size_t i = 0; i < walk.records.size(); ++i) {
    const auto& r = walk.records[i];
    FUZZ_CHECK(r.offset == e.offsets[i] && r.length == e.lengths[i]);
    FUZZ_CHECK(r.data.size() == r.length);
    FUZZ_CHECK(r.data.data() == stream.data() + r.offset + 6);
    FUZZ_CHECK(r.address.data() == stream.data() + r.offset);
  }
  if (walk.error)
    FUZZ_CHECK(qor::zbin_error_message("p.bin", *walk.error).find('\n') == std::string::npos);
}

// load_program's verdict on "Z" + stream: the stream, or nothing (status 1).
std::optional<qor::Bytes> load(const std::string& path, qor::ProgramUse use) {
  std::ostringstream printed;
  qor::Output out(printed);
  try {
    return qor::load_program(path, use);
  } catch (const qor::RunError& error) {
    qor::print_run_error(error, out, printed);
    FUZZ_CHECK(error.status() == 1 && printed.str().starts_with("Error: "));
    return std::nullopt;
  }
}

std::vector<qor::Bytes> expected_writes(const qor::Bytes& s, const Expected& e, bool execute) {
  std::vector<qor::Bytes> w;
  auto frame = [&](std::uint8_t code) {
    w.push_back({0x55});
    w.push_back({0xAA});
    w.push_back({code});
  };
  for (std::size_t at : e.offsets) {
    frame(0x02);
    const auto length = static_cast<std::size_t>(s[at + 3] | s[at + 4] << 8);
    for (std::size_t k = 0; k < 5; ++k) w.push_back({s[at + k]});
    for (std::size_t k = 0; k < length; ++k) w.push_back({s[at + 6 + k]});
  }
  if (execute) {
    frame(0x06);
    for (std::size_t k = 0; k < 3; ++k) w.push_back({s[k]});
  }
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int verbose = data[0] % 3;
  const bool execute = (data[0] & 0x80) != 0;
  const qor::Bytes stream(data + 1, data + size);

  const Expected memory = reference_walk(stream, false);
  const Expected flash = reference_walk(stream, true);
  check_walk(stream, qor::memory_records(stream), memory);
  check_walk(stream, qor::flash_records(stream), flash);

  static const std::string path = "/tmp/qor-zbin-fuzz-" + std::to_string(::getpid()) + ".bin";
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.put('Z');
    file.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  }
  FUZZ_CHECK(load(path, qor::ProgramUse::any) == stream);
  FUZZ_CHECK(load(path, qor::ProgramUse::memory_write).has_value() == !memory.refused);
  FUZZ_CHECK(load(path, qor::ProgramUse::flash_write).has_value() == !flash.refused);
  if (memory.refused) return 0;

  qor::testing::FakePort port;
  for (std::size_t i = 0; i <= memory.offsets.size(); ++i) port.reply({0xCC});
  std::ostringstream printed;
  qor::Output out(printed);
  qor::testing::FakeEnv env;
  qor::QORSerial link(port, verbose, out, env, qor::ReplyPolicy{});
  // The stream as the run holds it: its own exact-size buffer.
  const qor::Bytes records(stream);
  qor::memory_upload(link, "p.bin", records, execute, env);
  FUZZ_CHECK(port.writes == expected_writes(stream, memory, execute));
  return 0;
}
