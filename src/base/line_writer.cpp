#include "base/line_writer.h"

namespace qor {

namespace {

void write_out(std::ostream& stream, std::string_view text) {
  if (text.empty()) return;
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
  stream.flush();
}

}  // namespace

void LineWriter::write(std::ostream& stream, std::string_view text) {
  const std::lock_guard lock(mutex_);
  if (!footer_) {
    write_out(stream, text);
    return;
  }
  const std::string erase = footer_->erase();
  const std::string draw = footer_->draw();
  if (&stream == footer_stream_) {
    // One write: the screen never shows the footer half erased.
    write_out(stream, erase + std::string(text) + draw);
    return;
  }
  // The other stream may show on the same screen: each part flushed in turn.
  write_out(*footer_stream_, erase);
  write_out(stream, text);
  write_out(*footer_stream_, draw);
}

void LineWriter::update(const std::function<void()>& change) {
  const std::lock_guard lock(mutex_);
  change();
  if (footer_) write_out(*footer_stream_, footer_->draw());
}

LinePrefixStream::LinePrefixStream(LineWriter& writer, std::ostream& target, std::string prefix,
                                   Observer observer)
    : std::ostream(nullptr), buffer_(writer, target, std::move(prefix), std::move(observer)) {
  rdbuf(&buffer_);
}

void LinePrefixStream::finish() { buffer_.finish(); }

LinePrefixStream::Buffer::int_type LinePrefixStream::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char character = traits_type::to_char_type(c);
  take(std::string_view(&character, 1));
  return c;
}

std::streamsize LinePrefixStream::Buffer::xsputn(const char* data, std::streamsize size) {
  take(std::string_view(data, static_cast<std::size_t>(size)));
  return size;
}

void LinePrefixStream::Buffer::take(std::string_view text) {
  // Every whole line in `text` goes out in one write of the writer.
  std::string whole;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      line_ += text;
      break;
    }
    line_ += text.substr(0, end);
    if (observer_) observer_(line_);
    // An empty line is the prefix alone, without the space that would
    // trail it.
    if (line_.empty() && prefix_.ends_with(' '))
      whole += std::string_view(prefix_).substr(0, prefix_.size() - 1);
    else
      whole += prefix_;
    whole += line_;
    whole += '\n';
    line_.clear();
    text.remove_prefix(end + 1);
  }
  if (!whole.empty()) writer_.write(target_, whole);
}

void LinePrefixStream::Buffer::finish() {
  if (!line_.empty()) take("\n");
}

}  // namespace qor
