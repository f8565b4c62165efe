// Whole lines from many threads onto the program's shared streams.
//
// A run on several boards gives every board its own streams: each is a
// LinePrefixStream that gathers what the board writes and hands every whole
// line, prefixed with the board's name ("[/dev/ttyUSB1] "), to the one
// LineWriter of the run. The writer holds a mutex for each line it writes
// and flushes it, so the lines of two boards never mix, and lines keep the
// order they were handed over in, whichever of the run's streams they go to.
//
// Nothing of a line goes out before its line end: a line left open when the
// board's run ends is handed over by finish(), with a line end added. A
// flush (std::flush, std::endl, Output's flush of every call) writes nothing
// by itself. An observer, when given, sees every whole line without its
// prefix and line end, on the thread that wrote it.
//
// Lines redrawn in place below the written ones (the progress block of
// rack/progress_block.h) are the writer's footer: under the same lock, the
// footer is erased before each line goes out and drawn again after it, and
// changed only through update(), so a line never lands inside the footer.
//
// A LinePrefixStream belongs to one thread; the LineWriter may be used from
// any, and must outlive the streams that write to it. The footer is set
// before any thread writes and outlives the writer's use.
#pragma once

#include <functional>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace qor {

class LineWriter {
 public:
  // What the footer writes to its stream; called only under the writer's
  // lock. erase() takes everything of the footer off the screen and leaves
  // the cursor where the footer began; draw() draws it as it is now, over
  // whatever of it is on screen.
  class Footer {
   public:
    virtual ~Footer() = default;
    virtual std::string erase() = 0;
    virtual std::string draw() = 0;
  };

  // Writes `text` (whole lines, each with its line end) to `stream` and
  // flushes it, with no other line in between.
  void write(std::ostream& stream, std::string_view text);

  // The footer and the stream it is drawn on; nullptr: none.
  void set_footer(Footer* footer, std::ostream* stream) {
    footer_ = footer;
    footer_stream_ = stream;
  }
  // Runs `change` under the lock, then draws the footer.
  void update(const std::function<void()>& change);

 private:
  std::mutex mutex_;
  Footer* footer_ = nullptr;
  std::ostream* footer_stream_ = nullptr;
};

class LinePrefixStream : public std::ostream {
 public:
  using Observer = std::function<void(std::string_view line)>;

  LinePrefixStream(LineWriter& writer, std::ostream& target, std::string prefix,
                   Observer observer = {});
  ~LinePrefixStream() override { finish(); }
  LinePrefixStream(const LinePrefixStream&) = delete;
  LinePrefixStream& operator=(const LinePrefixStream&) = delete;

  // Hands over a line left open, ended.
  void finish();

 private:
  class Buffer : public std::streambuf {
   public:
    Buffer(LineWriter& writer, std::ostream& target, std::string prefix, Observer observer)
        : writer_(writer),
          target_(target),
          prefix_(std::move(prefix)),
          observer_(std::move(observer)) {}
    void finish();

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;

   private:
    void take(std::string_view text);

    LineWriter& writer_;
    std::ostream& target_;
    std::string prefix_;
    Observer observer_;
    std::string line_;  // the line being gathered, without its prefix
  };

  Buffer buffer_;
};

}  // namespace qor
