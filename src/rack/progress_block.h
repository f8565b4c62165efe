// The progress of several boards at once on a terminal: one line per board
// whose upload is sending its data ("[/dev/ttyUSB1] 12288/61440 bytes  20%
// 11520 bytes/s"), in the order the boards were given, below the lines the
// boards have written, each redrawn in place.
//
// The block is the footer of the run's line writer (base/line_writer.h): a
// board's whole line goes out above it (the block erased, the line written,
// the block drawn again), under the writer's lock, so no line lands inside
// the block and no block line mixes two boards. A board's upload shows its
// progress on line(board) (base/status_line.h, through BoardEnv); its line
// leaves the block when the upload ends, is given up, or is interrupted.
//
// Drawn with terminal escapes (cursor up, erase to the end of the line and of
// the screen) and line wrapping off while it is drawn, so a line wider than
// the terminal is cut at its edge rather than pushing the block down. The
// cursor rests at the start of the line below the block. A block taller
// than the terminal (its rows asked at each drawing) would leave its top
// lines behind at every redraw, scrolled out of reach of the cursor: it
// shows the first boards that fit and one line counting the rest. finish()
// takes the block off the screen for good and the writer's footer with it.
//
// Made and finished on the run's thread while no board runs; line(board) is
// used on that board's thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/line_writer.h"
#include "base/status_line.h"

namespace qor {

class ProgressBlock final : public LineWriter::Footer {
 public:
  // How many rows the terminal has now, or nothing when not known.
  using Rows = std::function<std::optional<std::size_t>()>;

  // `names`: the boards, as in their lines' prefix; the block is drawn on
  // `stream`, whose terminal has `rows` (no limit when empty).
  ProgressBlock(LineWriter& writer, std::ostream& stream, const std::vector<std::string>& names,
                Rows rows = {});
  ~ProgressBlock() override { finish(); }
  ProgressBlock(const ProgressBlock&) = delete;
  ProgressBlock& operator=(const ProgressBlock&) = delete;

  StatusLine& line(std::size_t board) { return *lines_[board]; }
  void finish();

  std::string erase() override;
  std::string draw() override;

 private:
  class BoardLine final : public StatusLine {
   public:
    BoardLine(ProgressBlock& block, std::size_t board) : block_(block), board_(board) {}
    void show(std::string_view text) override;
    void hide() override;

   private:
    ProgressBlock& block_;
    std::size_t board_;
  };

  LineWriter& writer_;
  Rows rows_;
  std::vector<std::string> prefixes_;
  std::vector<std::unique_ptr<BoardLine>> lines_;
  // Changed and read under the writer's lock only.
  std::vector<std::optional<std::string>> texts_;
  std::size_t on_screen_ = 0;  // lines of the block on screen
  bool finished_ = false;
};

}  // namespace qor
