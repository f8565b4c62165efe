// --json: the run's events on standard output as JSON Lines, one object per
// line, "event" first and the event's fields after it in their order. Texts
// may hold any bytes (a board's reply, a device's name): bytes that are not
// UTF-8 are written as U+FFFD, so every line is valid JSON and UTF-8. Each
// line goes out whole, in one write, and is flushed.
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

namespace qor {

// The event as one line of JSON, with its line end. `board`, when not
// empty, goes right after "event".
std::string json_line(const RunEvent& event, const std::string& board = {});

class JsonLines : public EventSink {
 public:
  explicit JsonLines(std::ostream& out) : out_(out) {}

  void emit(const RunEvent& event) override { write(json_line(event)); }
  void write(const std::string& line);

  // Told before a line is begun (true) and once it is out (false): an
  // interrupt in between ends the line before writing its own.
  void on_line_open(std::function<void(bool)> tell) { tell_ = std::move(tell); }

 private:
  std::ostream& out_;
  std::mutex lock_;
  std::function<void(bool)> tell_;
};

class BoardEvents : public EventSink {
 public:
  BoardEvents(JsonLines& lines, std::string board) : lines_(lines), board_(std::move(board)) {}
  void emit(const RunEvent& event) override { lines_.write(json_line(event, board_)); }

 private:
  JsonLines& lines_;
  std::string board_;
};

}  // namespace qor
