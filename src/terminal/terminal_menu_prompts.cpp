// The menu commands that ask the user for a line: send a file, edit the
// filters, set the encoding. Each line is read with the console normal, so
// the user sees and can edit what they type.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "terminal/key_description.h"
#include "terminal/serial_terminal.h"

namespace qor {
namespace {

constexpr std::size_t UPLOAD_BLOCK = 1024;

std::string join_names(const std::vector<std::string>& names) {
  return fmt::format("{}", fmt::join(names, " "));
}

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string> split_names(std::string line) {
  for (char& c : line)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::vector<std::string> names;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_ascii_space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_ascii_space(line[i])) ++i;
    if (i > start) names.push_back(line.substr(start, i - start));
  }
  return names;
}

// The quoted form of the name's bytes, each byte one code: u'nothing' gives
// 'nothing', a UTF-8 letter shows as its \x escapes.
std::string quoted_bytes(const std::string& name) {
  std::u32string codes;
  for (unsigned char byte : name) codes += static_cast<char32_t>(byte);
  return quoted_form(codes).substr(1);
}

std::string trim(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && is_ascii_space(text[begin])) ++begin;
  while (end > begin && is_ascii_space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// The console turns normal before the prompt appears: making it normal drops
// input not yet read, which must not include an answer typed to the prompt.
std::string SerialTerminal::_prompt_line(std::string_view prompt) {
  ConsoleScope scope(*console_);
  _report(prompt);
  return read_line_();
}

void SerialTerminal::_upload_file(char32_t) {
  ConsoleScope scope(*console_);  // normal for the whole command, before the prompt
  _report("\n--- File to upload: ");
  std::string name = read_line_();
  while (!name.empty() && (name.back() == '\r' || name.back() == '\n')) name.pop_back();
  if (name.empty()) return;

  const auto failed = [&](const std::string& reason) {
    _report(fmt::format("--- ERROR opening file {}: {} ---\n", name, reason));
  };
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "rb"));
  if (!file) return failed(std::generic_category().message(errno));
  _report(fmt::format("--- Sending file {} ---\n", name));
  std::vector<std::uint8_t> block(UPLOAD_BLOCK);
  for (;;) {
    const std::size_t n = std::fread(block.data(), 1, block.size(), file.get());
    if (n == 0) {
      if (std::ferror(file.get())) return failed(std::generic_category().message(errno));
      break;
    }
    try {
      serial_.write(std::span(block.data(), n));
      serial_.flush();
    } catch (const PortError& error) {
      return failed(error.what());
    }
    _report(".");
  }
  _report(fmt::format("\n--- File {} sent ---\n", name));
}

void SerialTerminal::_edit_filters(char32_t) {
  std::string listing = "\n--- Available Filters:\n";
  for (std::size_t i = 0; i < TRANSFORMATIONS.size(); ++i) {
    if (i > 0) listing += "\n";
    listing += "---   " + filter_line(TRANSFORMATIONS[i]);
  }
  _report(listing);
  const std::vector<std::string> names = split_names(
      _prompt_line(fmt::format("\n--- Enter new filter name(s) [{}]: ", join_names(filters_))));
  if (!names.empty()) {
    const auto unknown = std::find_if(names.begin(), names.end(), [](const std::string& name) {
      return find_transformation(name) == nullptr;
    });
    if (unknown != names.end()) {
      _report(fmt::format("--- unknown filter: {}\n", quoted_bytes(*unknown)));
    } else {
      filters_ = names;
      update_transformations();
    }
  }
  _report(fmt::format("--- filters: {}\n", join_names(filters_)));
}

void SerialTerminal::_change_encoding(char32_t) {
  const std::string name =
      trim(_prompt_line(fmt::format("\n--- Enter new encoding name [{}]: ", input_encoding_)));
  if (!name.empty()) {
    if (!is_known_encoding(name)) {
      _report(fmt::format("--- invalid encoding name: {}\n", name));
    } else {
      set_rx_encoding(name);
      set_tx_encoding(name);
    }
  }
  _report(fmt::format("--- serial input encoding: {}\n", input_encoding_));
  _report(fmt::format("--- serial output encoding: {}\n", output_encoding_));
}

}  // namespace qor
