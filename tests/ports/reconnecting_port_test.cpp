/*
 * Exercises a port wrapper that replaces its device after a loss. wait_for_return calls the given
 * opener until it yields a port or the caller's predicate says to stop, and later writes go to the
 * new port. The openers here throw PortError to play a device that is still away.
 */
#include "ports/reconnecting_port.h"

#include <gtest/gtest.h>

#include "support/fake_port.h"

namespace qor {
namespace {

using testing::FakePort;

TEST(ReconnectingPort, OpensThePathAgainWithTheSameSettingsAndDtr) {
  FakePort first;
  first.open();
  first.set_dtr(true);
  int attempts = 0;
  // Only observes the new fake: ownership moves to the wrapper, so the pointer is usable while the
  // wrapper keeps that port.
  FakePort* second = nullptr;
  std::string asked_name;
  LineSettings asked_settings;
  ReconnectingPort port(first, [&](std::string name, LineSettings settings)
                                   -> std::unique_ptr<SerialPort> {
    if (++attempts < 3) throw PortError("No such file or directory");  // not back yet
    asked_name = std::move(name);
    asked_settings = settings;
    auto fresh = std::make_unique<FakePort>();
    second = fresh.get();
    return fresh;
  });

  ASSERT_TRUE(port.wait_for_return([] { return true; }));
  EXPECT_FALSE(first.is_open());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(asked_name, first.name());
  EXPECT_EQ(asked_settings.baudrate, first.settings().baudrate);
  EXPECT_TRUE(second->is_open());
  EXPECT_TRUE(second->dtr());

  const std::uint8_t key[] = {'k'};
  port.write(key);
  EXPECT_TRUE(first.writes.empty());
  ASSERT_EQ(second->writes.size(), 1u);
}

TEST(ReconnectingPort, WhileAwayKeysAreDroppedAndLeavingEndsTheWait) {
  FakePort first;
  first.open();
  int attempts = 0;
  ReconnectingPort port(first, [&](std::string, LineSettings) -> std::unique_ptr<SerialPort> {
    ++attempts;
    throw PortError("No such file or directory");
  });
  // The first question is answered with true and the second with false, which leaves room for
  // exactly one attempt.
  int asked = 0;
  EXPECT_FALSE(port.wait_for_return([&] { return ++asked < 2; }));
  EXPECT_EQ(attempts, 1);
  EXPECT_TRUE(port.lost());
  const std::uint8_t key[] = {'k'};
  port.write(key);  // dropped, no error
  port.set_break(true);
  // The break set while away is not kept, so the condition reads as off.
  EXPECT_FALSE(port.break_condition());
  EXPECT_FALSE(port.modem_status().has_value());
  EXPECT_TRUE(first.writes.empty());
}

TEST(ReconnectingPort, AFailedWriteIsLeftToTheReader) {
  FakePort first;
  first.open();
  first.fail_writes("Input/output error");
  ReconnectingPort port(first, [](std::string, LineSettings) -> std::unique_ptr<SerialPort> {
    throw PortError("unused");
  });
  const std::uint8_t key[] = {'k'};
  // The device refuses the write, yet the caller sees no exception and so cannot learn of the loss
  // here.
  EXPECT_NO_THROW(port.write(key));
}

}  // namespace
}  // namespace qor
