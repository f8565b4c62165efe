// The terminal's own lines about the port (the port lost and back, the
// re-upload): time-stamped with --timestamps and written to the --log file as
// the console shows them, each on a line of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "support/temp_folder.h"
#include "support/terminal_fixture.h"
#include "terminal/terminal_log.h"

namespace qor {
namespace {

using namespace std::chrono_literals;

class TerminalNotices : public testing::TerminalFixture {
 protected:
  // Waits up to a few seconds for the messages to end with `text`.
  bool says(const std::string& text) {
    for (int i = 0; i < 2500; ++i) {
      if (message_text().ends_with(text)) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
};

// "HH:MM:SS.mmm " becomes "@ ", so that texts with stamps compare exactly.
std::string unstamped(const std::string& text) {
  static const std::regex stamp(R"(\d\d:\d\d:\d\d\.\d\d\d )");
  return std::regex_replace(text, stamp, "@ ");
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class TerminalNoticesTest : public TerminalNotices,
                            public ::testing::WithParamInterface<bool> {};

TEST_P(TerminalNoticesTest, PortLinesStampedAndLoggedOnLinesOfTheirOwn) {
  const bool timestamps = GetParam();
  {
    // A file of its own: the two cases of this test may run at once.
    const TempFolder folder("qor-terminal-notices-");
    const std::string log = (folder.path / "terminal_notices.log").string();
    std::remove(log.c_str());
    make_stopped(TerminalSettings{.filters = {"default"}, .timestamps = timestamps});
    const std::string before = message_text();
    terminal->set_log(std::make_unique<TerminalLog>(log));
    terminal->set_port_lost_handler([](const std::function<bool()>&) { return true; });
    terminal->set_port_loan({[](std::stop_token) {}, "again"}, "--- re-uploading x.bin ---\n");
    start();
    port.reply({'a', 'b', 'c'});  // a board line in progress
    ASSERT_TRUE(console->wait_for("abc"));
    terminal->request_port_loan();
    ASSERT_TRUE(says("--- terminal resumed ---\n")) << message_text();
    port.reply({'d', 'e', 'f'});
    ASSERT_TRUE(console->wait_for("def"));
    port.fail_read("read failed: Input/output error");
    ASSERT_TRUE(says(" back ---\n")) << message_text();
    leave();
    const std::string s = timestamps ? "@ " : "";
    EXPECT_EQ(unstamped(message_text().substr(before.size())),
              "\n" + s + "--- re-uploading x.bin ---\n--- terminal resumed ---\n\n" + s +
                  "--- serial port /dev/fake0 lost, waiting for it ---\n" + s +
                  "--- serial port /dev/fake0 back ---\n");
    EXPECT_EQ(unstamped(read_file(log)), s + "abc\n" + s + "--- re-uploading x.bin ---\n" + s +
                                             "def\n" + s +
                                             "--- serial port /dev/fake0 lost, waiting for it ---\n" +
                                             s + "--- serial port /dev/fake0 back ---\n");
    // After a line of the terminal's own, the rest of the board's line is
    // stamped anew.
    EXPECT_EQ(unstamped(console->written()), s + "abc" + s + "def");
    std::remove(log.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Stamps, TerminalNoticesTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "Stamped" : "Plain"; });

}  // namespace
}  // namespace qor
