/*
 * Checks that LinePrefixStream holds text back until its line is complete and then passes it to
 * the target with the prefix in front. The tests cover flushes, empty lines, a last line without
 * an end, and many threads sharing one LineWriter.
 */
#include "base/line_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qor {
namespace {

TEST(LinePrefixStream, HandsOverWholeLinesOnlyEachWithItsPrefix) {
  LineWriter writer;
  std::ostringstream target;
  std::vector<std::string> seen;
  LinePrefixStream lines(writer, target, "[COM5] ",
                         [&seen](std::string_view line) { seen.emplace_back(line); });

  lines << "Writing 0x0003 " << std::flush;
  lines.flush();
  EXPECT_EQ(target.str(), "") << "a flush hands over no part of a line";
  lines << "(3) bytes" << '\n' << "Verified 3 bytes\nExecuting";
  EXPECT_EQ(target.str(), "[COM5] Writing 0x0003 (3) bytes\n[COM5] Verified 3 bytes\n");
  // The first line end completes "Executing program", the second makes an empty line. Its prefix
  // "[COM5] " appears without the trailing space.
  lines << " program\n\n";
  EXPECT_EQ(target.str(),
            "[COM5] Writing 0x0003 (3) bytes\n[COM5] Verified 3 bytes\n"
            "[COM5] Executing program\n[COM5]\n");
  // The observer sees the lines without prefix and line end.
  EXPECT_EQ(seen, (std::vector<std::string>{"Writing 0x0003 (3) bytes", "Verified 3 bytes",
                                            "Executing program", ""}));
}

TEST(LinePrefixStream, LineLeftOpenIsEndedAtTheFinishAndOnlyOnce) {
  LineWriter writer;
  std::ostringstream target;
  {
    // The inner scope makes the destructor run before the last check, while `writer` and `target`
    // still exist.
    LinePrefixStream lines(writer, target, "[a] ");
    lines << "done\nhalf";
    EXPECT_EQ(target.str(), "[a] done\n");
    lines.finish();
    EXPECT_EQ(target.str(), "[a] done\n[a] half\n");
    lines.finish();  // nothing open: nothing more
    // The stream stays usable after finish(), and the new text starts a line with its own prefix.
    lines << "after";
  }  // the destructor ends the line left open
  EXPECT_EQ(target.str(), "[a] done\n[a] half\n[a] after\n");
}

TEST(LinePrefixStream, LinesOfManyThreadsNeverMix) {
  // Every thread writes its lines in small pieces (single characters and
  // strings), so that a line handed over in parts would show.
  constexpr int THREADS = 6;
  constexpr int LINES = 300;
  // One writer serves all threads and both targets; each thread has its own pair of prefix streams
  // on top of it.
  LineWriter writer;
  std::ostringstream out, err;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&writer, &out, &err, t] {
      const std::string prefix = "[board" + std::to_string(t) + "] ";
      LinePrefixStream out_lines(writer, out, prefix);
      LinePrefixStream err_lines(writer, err, prefix);
      for (int i = 0; i < LINES; ++i) {
        // Every third line goes to `err`, so each thread writes 100 lines there and 200 to `out`,
        // plus the one left open.
        std::ostream& lines = i % 3 == 0 ? err_lines : out_lines;
        lines << "line " << i;
        for (char c : std::string(" of thread ")) lines.put(c);
        lines << t << '\n';
      }
      out_lines << "left open " << t;
    });
  }
  // The open lines are ended by the destructors as the threads return, so the targets are complete
  // only after the joins.
  for (auto& thread : threads) thread.join();

  // Each stream holds every thread's lines whole, in the order it wrote them.
  std::map<std::string, std::vector<std::string>> out_of, err_of;
  // Groups the lines by their prefix up to and including ']', keeping their order. A line without
  // ']' lands under the empty name, since npos + 1 is 0, and so shows up as an extra group in the
  // size checks below.
  for (auto [text, of] : {std::pair{out.str(), &out_of}, std::pair{err.str(), &err_of}}) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      (*of)[line.substr(0, line.find(']') + 1)].push_back(line);
  }
  ASSERT_EQ(out_of.size(), std::size_t{THREADS});
  ASSERT_EQ(err_of.size(), std::size_t{THREADS});
  for (int t = 0; t < THREADS; ++t) {
    const std::string name = "[board" + std::to_string(t) + "]";
    std::vector<std::string> out_lines, err_lines;
    for (int i = 0; i < LINES; ++i)
      (i % 3 == 0 ? err_lines : out_lines)
          .push_back(name + " line " + std::to_string(i) + " of thread " + std::to_string(t));
    // Ended last, when the thread's stream is destroyed, so it follows all other lines of that
    // thread.
    out_lines.push_back(name + " left open " + std::to_string(t));
    EXPECT_EQ(out_of[name], out_lines);
    EXPECT_EQ(err_of[name], err_lines);
  }
}

}  // namespace
}  // namespace qor
