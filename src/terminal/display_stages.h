// The stages after the display step (display.h): each chunk the display
// makes, and each line of the terminal's own about the port ("--- serial
// port ... lost", "--- re-uploading ..."), passes them in order on its way to
// the screen:
//   LineEndStage  a line of the terminal's own never runs on from a board
//                 line in progress: a line end goes first then;
//   StampStage    (--timestamps) a time stamp at every line start; a line of
//                 the terminal's own is stamped after its leading line ends,
//                 and the board's next character starts a line anew;
//   LogStage      (--log) appends what passes to the log file: the bytes as
//                 they came, or with time stamps the stamped text (UTF-8);
//                 the terminal's own lines as shown;
//   ScreenStage   the board's output to the console, the terminal's own
//                 lines to the message stream.
// The terminal has all four: the menu turns the time stamps on and off and
// starts and stops the log while it runs, so a stage that is off passes
// everything on unchanged.
//
// Threads: the stages belong to "rx" (and to "loan" while the reader is
// paused); they are put together before the terminal starts. Another thread
// changes them only through what they read afresh for every chunk: the
// stamp stage's switch and the log stage's published log.
#pragma once

#include <atomic>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "console/console.h"
#include "terminal/published.h"
#include "terminal/terminal_log.h"
#include "text/display.h"
#include "text/line_stamper.h"

namespace qor {

class DisplayStage {
 public:
  virtual ~DisplayStage() = default;
  // A chunk of the board's; the stage may change it for the stages after it.
  virtual void chunk(Shown& shown) = 0;
  // A line of the terminal's own, with its line ends; likewise.
  virtual void notice(std::string& line) = 0;
};

// The stages in the order they were added.
class DisplayPipeline {
 public:
  void add(std::unique_ptr<DisplayStage> stage) { stages_.push_back(std::move(stage)); }
  void show(Shown shown);
  void notice(std::string line);

 private:
  std::vector<std::unique_ptr<DisplayStage>> stages_;
};

class LineEndStage final : public DisplayStage {
 public:
  void chunk(Shown& shown) override;
  void notice(std::string& line) override;

 private:
  bool board_line_open_ = false;  // no line end after what the board sent last
};

// Always on, or on while `on` is true. While off, it only follows where the
// board's lines end, so that once on again it stamps the next line start
// rather than the middle of a line.
class StampStage final : public DisplayStage {
 public:
  explicit StampStage(LineStamper::Clock clock = std::chrono::system_clock::now);
  explicit StampStage(const std::atomic<bool>& on,
                      LineStamper::Clock clock = std::chrono::system_clock::now);
  void chunk(Shown& shown) override;
  void notice(std::string& line) override;

 private:
  const std::atomic<bool>* on_ = nullptr;  // nullptr: always on
  LineStamper::Clock clock_;
  LineStamper stamper_;
};

// Appends to the one log it is given, or to the log `published` holds for
// the chunk (none: nothing is appended). A log that cannot be written to (a
// full disk) is reported on `messages` ("--- log file stopped: ... ---") and
// closed; the terminal goes on.
class LogStage final : public DisplayStage {
 public:
  LogStage(std::unique_ptr<TerminalLog> log, std::ostream& messages);
  LogStage(Published<TerminalLog>& published, std::ostream& messages)
      : log_(&published), messages_(messages) {}
  // The log gets the bytes before the console does, so that a program ended
  // by a signal in between has them in the log.
  void chunk(Shown& shown) override;
  void notice(std::string& line) override;

 private:
  void append(TerminalLog& log, std::span<const std::uint8_t> bytes);

  Published<TerminalLog> own_;  // the one log given
  Published<TerminalLog>* log_;
  std::ostream& messages_;
};

// Each chunk is one console write; each line one insertion into the
// message stream, flushed.
class ScreenStage final : public DisplayStage {
 public:
  ScreenStage(ConsoleBase& console, std::ostream& messages)
      : console_(console), messages_(messages) {}
  void chunk(Shown& shown) override;
  void notice(std::string& line) override;

 private:
  ConsoleBase& console_;
  std::ostream& messages_;
};

}  // namespace qor
