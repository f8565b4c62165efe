// The flash image and the flash upload, for any record stream.
//
// The first input byte holds the verbosity (0 to 2), -x and whether the
// board reports the clear as done; the rest is the record stream.
//
// Properties, for a stream the flash walk accepts:
//   - the image is what placing the records into a zeroed 30000-byte buffer
//     at (address - 0x8000) gives, in order, cut at the end of the last
//     record taken; it never exceeds 30000 bytes;
//   - a first record not at 0x8000 is refused (status 1) with nothing sent;
//   - otherwise the upload sends exactly 55 AA 09; then, when the board
//     reports the clear as done, 55 AA 07, 00 80 00, the image length (low,
//     middle, high) and the image, one write per byte, and with -x 55 AA
//     0B; a failed clear ends the run (status 1) with nothing more sent.
#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "fuzz_check.h"
#include "program/flash_image.h"
#include "program/zbin.h"
#include "support/fake_env.h"
#include "support/fake_port.h"
#include "upload/flash_upload.h"

namespace {

qor::Bytes reference_image(const qor::Bytes& s, const qor::ZbinWalk& walk) {
  qor::Bytes image(30000, 0);
  std::size_t end = 0;
  for (const auto& r : walk.records) {
    const std::size_t at = r.offset;
    const auto offset = static_cast<std::size_t>((s[at] | s[at + 1] << 8 | s[at + 2] << 16) - 0x8000);
    const auto length = static_cast<std::size_t>(s[at + 3] | s[at + 4] << 8 | s[at + 5] << 16);
    for (std::size_t k = 0; k < length; ++k) image.at(offset + k) = s.at(at + 6 + k);
    end = offset + length;
  }
  image.resize(end);
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int verbose = data[0] % 3;
  const bool execute = (data[0] & 0x80) != 0;
  const bool cleared = (data[0] & 0x40) == 0;
  const qor::Bytes stream(data + 1, data + size);

  const qor::ZbinWalk walk = qor::flash_records(stream);
  if (walk.error) return 0;
  const qor::Bytes image = qor::assemble_flash_image(walk.records);
  FUZZ_CHECK(image.size() <= 30000);
  FUZZ_CHECK(image == reference_image(stream, walk));

  qor::testing::FakePort port;
  port.reply({0xCC});
  port.reply({static_cast<std::uint8_t>(cleared ? 0x00 : 0xFF)});
  port.silence();
  port.reply({0xCC});
  port.reply({0x00});
  port.silence();
  port.reply({0xCC});
  std::ostringstream printed;
  qor::Output out(printed);
  qor::testing::FakeEnv env;
  qor::QORSerial link(port, verbose, out, env, qor::ReplyPolicy{});

  const bool at_base = stream.size() >= 2 && stream[0] == 0x00 && stream[1] == 0x80;
  int status = 0;
  try {
    qor::flash_upload(link, "p.bin", stream, execute, env);
  } catch (const qor::RunError& error) {
    status = error.status();
  }

  std::vector<qor::Bytes> expected;
  if (at_base) {
    expected = {{0x55}, {0xAA}, {0x09}};
    if (cleared) {
      const std::size_t n = image.size();
      for (std::uint8_t b : std::initializer_list<std::uint8_t>{0x55, 0xAA, 0x07, 0x00, 0x80, 0x00})
        expected.push_back({b});
      for (std::size_t b : {n & 0xFF, n >> 8 & 0xFF, n >> 16}) expected.push_back({static_cast<std::uint8_t>(b)});
      for (std::uint8_t b : image) expected.push_back({b});
      if (execute)
        for (std::uint8_t b : std::initializer_list<std::uint8_t>{0x55, 0xAA, 0x0B})
          expected.push_back({b});
    }
  }
  FUZZ_CHECK(status == (at_base && cleared ? 0 : 1));
  FUZZ_CHECK(port.writes == expected);
  return 0;
}
