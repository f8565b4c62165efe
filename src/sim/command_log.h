// The --log file: what the board received, one line per item (see board.h),
// appended and flushed as it happens so tests can read it while the
// simulator runs. Without a path it writes nothing.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace qor::sim {

class CommandLog {
 public:
  // Throws std::system_error when the file cannot be opened.
  explicit CommandLog(const std::optional<std::string>& path);
  ~CommandLog();
  CommandLog(const CommandLog&) = delete;
  CommandLog& operator=(const CommandLog&) = delete;

  void write(const std::vector<std::string>& lines);
  void write(const std::string& line) { write(std::vector<std::string>{line}); }

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace qor::sim
