/*
 * Appends lines to an optional log file; a null file_ means no path was given, and write then
 * returns at once.
 */
#include "sim/command_log.h"

#include <cerrno>
#include <system_error>

namespace qor::sim {

CommandLog::CommandLog(const std::optional<std::string>& path) {
  if (!path) return;
  // Append mode creates a missing file and keeps the lines of earlier runs.
  file_ = std::fopen(path->c_str(), "ae");
  if (!file_) throw std::system_error(errno, std::generic_category(), "cannot open log " + *path);
}

CommandLog::~CommandLog() {
  if (file_) std::fclose(file_);
}

void CommandLog::write(const std::vector<std::string>& lines) {
  if (!file_ || lines.empty()) return;
  for (const auto& line : lines) {
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
  }
  std::fflush(file_);
}

}  // namespace qor::sim
