// The terminal's port writer on a line that stalls part-way through a block.
#include "terminal/port_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>

#include "support/fake_port.h"

namespace qor {
namespace {

using namespace std::chrono_literals;

// A port whose writes stall after taking only some of their bytes, as a line
// held by flow control does: each scripted count is what one write takes
// before it fails as stalled; once the script is used up, writes take all.
class StallingPort : public testing::FakePort {
 public:
  std::deque<std::size_t> takes;

  void write(std::span<const std::uint8_t> data) override {
    if (takes.empty()) return FakePort::write(data);
    const std::size_t taken = std::min(takes.front(), data.size());
    takes.pop_front();
    if (taken > 0) FakePort::write(data.first(taken));
    throw PortError("write stalled", PortError::Kind::stalled, taken);
  }
};

// After each stall the writer goes on with the bytes the port has not taken:
// every byte reaches the line once and in order.
TEST(PortWriter, StalledWriteGoesOnAfterTheBytesThePortTook) {
  StallingPort port;
  port.takes = {3, 0, 2};
  PortWriter writer(port, {});
  writer.send(Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});
  writer.send(Bytes{'i', 'j'});
  ASSERT_TRUE(writer.wait_until_idle(5s));
  writer.stop();
  EXPECT_EQ(port.writes_hex(), "61 62 63 64 65 66 67 68 69 6A");
  EXPECT_EQ(writer.completed(), 2u);
  EXPECT_FALSE(writer.failure());
}

}  // namespace
}  // namespace qor
