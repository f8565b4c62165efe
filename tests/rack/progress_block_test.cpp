#include "rack/progress_block.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qor {
namespace {

const std::string WRAP_OFF = "\x1b[?7l", WRAP_ON = "\x1b[?7h";

// Every redraw goes back exactly as many lines as the block has on screen:
// none ("\r" alone, never ESC[0A, which moves one line up) after an erasure
// and before the first drawing.
TEST(ProgressBlock, RedrawGoesBackOverTheLinesOnScreenOnly) {
  LineWriter writer;
  std::ostringstream screen;
  ProgressBlock block(writer, screen, {"a", "b"});
  block.line(0).show("1/4");
  const std::string line_a = "\r[a] 1/4\x1b[K\n";
  EXPECT_EQ(screen.str(), "\r" + WRAP_OFF + line_a + WRAP_ON);

  screen.str("");
  writer.write(screen, "[b] hello\n");
  EXPECT_EQ(screen.str(), "\r\x1b[1A\x1b[J[b] hello\n\r" + WRAP_OFF + line_a + WRAP_ON);

  screen.str("");
  block.line(1).show("2/4");
  EXPECT_EQ(screen.str(), "\r\x1b[1A" + WRAP_OFF + line_a + "\r[b] 2/4\x1b[K\n" + WRAP_ON);

  screen.str("");
  block.line(0).hide();
  block.line(1).hide();
  EXPECT_EQ(screen.str(),
            "\r\x1b[2A" + WRAP_OFF + "\r[b] 2/4\x1b[K\n" + WRAP_ON + "\x1b[J\r\x1b[1A\x1b[J");

  screen.str("");
  writer.write(screen, "[a] done\n");
  block.finish();
  EXPECT_EQ(screen.str(), "[a] done\n");
}

// A block taller than the terminal would scroll its top out of the cursor's
// reach and leave it behind at every redraw: it keeps to the rows there are
// (the cursor's line below it included), the rest counted on its last line.
TEST(ProgressBlock, TallerThanTheTerminalShowsWhatFitsAndCountsTheRest) {
  LineWriter writer;
  std::ostringstream screen;
  std::size_t rows = 4;
  ProgressBlock block(writer, screen, {"a", "b", "c", "d", "e"}, [&] { return rows; });
  for (std::size_t i = 0; i < 5; ++i) block.line(i).show("1/4");
  screen.str("");
  block.line(4).show("2/4");
  EXPECT_EQ(screen.str(), "\r\x1b[3A" + WRAP_OFF + "\r[a] 1/4\x1b[K\n\r[b] 1/4\x1b[K\n" +
                              "\r... and 3 more boards sending\x1b[K\n" + WRAP_ON);

  // A taller terminal shows them all; one line alone, the count alone.
  rows = 10;
  screen.str("");
  block.line(0).hide();
  EXPECT_EQ(screen.str(), "\r\x1b[3A" + WRAP_OFF + "\r[b] 1/4\x1b[K\n\r[c] 1/4\x1b[K\n" +
                              "\r[d] 1/4\x1b[K\n\r[e] 2/4\x1b[K\n" + WRAP_ON);
  rows = 1;
  screen.str("");
  block.line(1).hide();
  EXPECT_EQ(screen.str(), "\r\x1b[4A" + WRAP_OFF + "\r... and 3 more boards sending\x1b[K\n" +
                              WRAP_ON + "\x1b[J");
  block.finish();
}

}  // namespace
}  // namespace qor
