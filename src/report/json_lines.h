// --json: the run's events on standard output as JSON Lines, one object per
// line, "event" first and the event's fields after it in their order. Texts
// may hold any bytes (a board's reply, a device's name): bytes that are not
// UTF-8 are written as U+FFFD, so every line is valid JSON and UTF-8. Each
// line goes out in one write of the Env (Env::write_out_once), so a line of
// up to WHOLE_LINE bytes, which every event's is, goes into a pipe whole: a
// reader never sees half a line, not even when an interrupt ends the
// program while the line waits for room.
//
// With several boards every board's events go through one JsonLines (it
// takes a lock per line), each board's through a BoardEvents that adds
// "board" after "event".
#pragma once

#include <functional>
#include <mutex>
#include <ostream>
#include <string>

#include "base/run_event.h"
#include "sys/env.h"

namespace qor {

// The event as one line of JSON, with its line end. `board`, when not
// empty, goes right after "event".
std::string json_line(const RunEvent& event, const std::string& board = {});

// What a pipe takes in one piece (PIPE_BUF on Linux).
constexpr std::size_t WHOLE_LINE = 4096;

class JsonLines : public EventSink {
 public:
  explicit JsonLines(Env& env) : env_(env) {}

  // A debug build asserts that the event is as the catalog has it.
  void emit(const RunEvent& event) override;
  void write(const std::string& line);

  // Told once part of a line may be out without the rest (true: a line
  // longer than WHOLE_LINE, or one the system took only part of) and once it
  // is all out (false): an interrupt in between ends the line before writing
  // its own.
  void on_line_open(std::function<void(bool)> tell) { tell_ = std::move(tell); }

 private:
  Env& env_;
  std::mutex lock_;
  std::function<void(bool)> tell_;
};

class BoardEvents : public EventSink {
 public:
  BoardEvents(JsonLines& lines, std::string board) : lines_(lines), board_(std::move(board)) {}
  void emit(const RunEvent& event) override;

 private:
  JsonLines& lines_;
  std::string board_;
};

}  // namespace qor
