/*
 * Writes a run's messages to one stream; line() and item() first settle the space an earlier
 * item() left owed.
 */
#include "base/output.h"

namespace qor {

void Output::write_pending() {
  if (pending_space_) {
    stream_ << ' ';
    pending_space_ = false;
  }
}

void Output::line(std::string_view text) {
  write_pending();
  stream_ << text << '\n';
  stream_.flush();
}

void Output::item(std::string_view text) {
  write_pending();
  stream_ << text;
  stream_.flush();
  pending_space_ = true;
}

void Output::raw(std::string_view text) {
  stream_ << text;
  stream_.flush();
}

void Output::finish() {
  // A second finish() adds no line end, only a flush.
  if (pending_space_) {
    stream_ << '\n';
    pending_space_ = false;
  }
  stream_.flush();
}

}  // namespace qor
