// The menu commands that ask the user for a line: send a file, edit the
// filters, set the encoding, the baud rate, start a log. Each line is read
// with the console normal, so the user sees and can edit what they type.
// Run on "tx", as the rest of the menu.
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "port/baud_rate.h"
#include "terminal/serial_terminal.h"
#include "terminal/terminal_menu.h"
#include "text/key_description.h"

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
  for (char byte : name) codes += static_cast<char32_t>(static_cast<unsigned char>(byte));
  return quoted_form(codes).substr(1);
}

std::string trim(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && is_ascii_space(text[begin])) ++begin;
  while (end > begin && is_ascii_space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// The baud rate's answer loses only these around it.
std::string trimmed(const std::string& text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && space(text[begin])) ++begin;
  while (end > begin && space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string without_line_end(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return line;
}

// Why the file cannot be sent from the menu, or nothing when it can.
std::optional<std::string> not_a_regular_file(const std::string& name) {
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) return std::generic_category().message(errno);
  if (!S_ISREG(status.st_mode)) return std::string("not a regular file");
  return std::nullopt;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// The console turns normal before the prompt appears: making it normal drops
// input not yet read, which must not include an answer typed to the prompt.
// A prompt ends when the terminal ends (a port error while it waits): the
// command is then dropped (PromptCancelled, caught by handle_key).
std::string TerminalMenu::prompt_line(std::string_view prompt) {
  ConsoleBase& console = *session_.console_;
  ConsoleScope scope(console);
  report(prompt);
  for (;;) {
    try {
      return console.read_line();
    } catch (const LineCancelled&) {
      if (session_.ending_) throw PromptCancelled();
      // A wake-up meant for a wait for a key: go on waiting for the line.
    }
  }
}

// The console is normal only while the name is typed: during the send it is
// raw again, so that the exit key can stop it. Only regular files are sent
// (a FIFO without a writer would block the open for good).
void TerminalMenu::upload_file(char32_t) {
  const std::string name = without_line_end(prompt_line("\n--- File to upload: "));
  if (name.empty()) return;

  const auto failed = [&](const std::string& reason) {
    report(fmt::format("--- ERROR opening file {}: {} ---\n", name, reason));
  };
  if (const auto refusal = not_a_regular_file(name)) return failed(*refusal);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "rb"));
  if (!file) return failed(std::generic_category().message(errno));
  report(fmt::format("--- Sending file {} ---\n", name));
  session_.sending_file_ = true;
  const bool sent = send_file(file.get(), name);
  session_.sending_file_ = false;
  if (sent) report(fmt::format("\n--- File {} sent ---\n", name));
}

// Hands the file to the port writer a block at a time, two blocks ahead, and
// meanwhile reads keys: the exit key ends the terminal, others are ignored
// until the send is over. A dot for every block written. False when the send
// did not end with the whole file written.
bool TerminalMenu::send_file(std::FILE* file, const std::string& name) {
  PortWriter& writer = *session_.port_writer_;
  const std::size_t done_before = writer.completed();
  std::size_t given = 0, shown = 0;
  bool at_end = false;
  std::vector<std::uint8_t> block(UPLOAD_BLOCK);
  while (!session_.ending_) {
    for (const std::size_t done = writer.completed() - done_before; shown < done; ++shown)
      report(".");
    if (const auto failure = writer.failure()) {
      report(fmt::format("--- ERROR opening file {}: {} ---\n", name, *failure));
      return false;
    }
    if (at_end && shown == given) return true;
    if (!at_end && writer.pending() < 2) {
      const std::size_t n = std::fread(block.data(), 1, block.size(), file);
      if (n == 0) {
        if (std::ferror(file)) {
          report(fmt::format("--- ERROR opening file {}: {} ---\n", name,
                             std::generic_category().message(errno)));
          return false;
        }
        at_end = true;
        continue;
      }
      writer.send(Bytes(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n)), true);
      ++given;
      continue;
    }
    // Woken by a key, or by the port writer when a block is done.
    const std::optional<char32_t> key = session_.console_->getkey();
    if (key && *key == session_.exit_character_) session_.stop();
  }
  return false;
}

void TerminalMenu::edit_filters(char32_t) {
  std::string listing = "\n--- Available Filters:\n";
  for (std::size_t i = 0; i < TRANSFORMATIONS.size(); ++i) {
    if (i > 0) listing += "\n";
    listing += "---   " + filter_line(TRANSFORMATIONS[i]);
  }
  report(listing);
  std::vector<std::string>& filters = session_.filters_;
  const std::vector<std::string> names = split_names(
      prompt_line(fmt::format("\n--- Enter new filter name(s) [{}]: ", join_names(filters))));
  if (!names.empty()) {
    const auto unknown = std::find_if(names.begin(), names.end(), [](const std::string& name) {
      return find_transformation(name) == nullptr;
    });
    if (unknown != names.end()) {
      report(fmt::format("--- unknown filter: {}\n", quoted_bytes(*unknown)));
    } else {
      filters = names;
      session_.update_transformations();
    }
  }
  report(fmt::format("--- filters: {}\n", join_names(filters)));
}

void TerminalMenu::change_encoding(char32_t) {
  const std::string name = trim(
      prompt_line(fmt::format("\n--- Enter new encoding name [{}]: ", session_.input_encoding_)));
  if (!name.empty()) {
    if (!is_known_encoding(name)) {
      report(fmt::format("--- invalid encoding name: {}\n", name));
    } else {
      session_.set_rx_encoding(name);
      session_.set_tx_encoding(name);
    }
  }
  report(fmt::format("--- serial input encoding: {}\n", session_.input_encoding_));
  report(fmt::format("--- serial output encoding: {}\n", session_.output_encoding_));
}

// An empty answer keeps the rate; a refused one too.
void TerminalMenu::change_baudrate(char32_t) {
  if (!line_travels("The baud rate")) return;
  SerialPort& serial = session_.serial_;
  const std::string answer = trimmed(
      prompt_line(fmt::format("\n--- Enter new baud rate [{}]: ", serial.settings().baudrate)));
  if (!answer.empty()) {
    const std::optional<long> rate = baud_rate_digits(answer);
    if (!rate) {
      // Digits alone name a rate too large for a line; anything else no rate.
      const bool digits = answer.find_first_not_of("0123456789") == std::string::npos;
      report(fmt::format("--- baud rate {} refused: {} ---\n", answer,
                         digits && answer.find_first_not_of('0') != std::string::npos
                             ? "not a baud rate the line can take"
                             : "not a whole number above 0"));
      return;
    }
    try {
      serial.set_baudrate(*rate);
    } catch (const PortError& error) {
      report(fmt::format("--- baud rate {} refused: {} ---\n", *rate, error.what()));
      return;
    }
  }
  report(fmt::format("--- baud rate: {} ---\n", serial.settings().baudrate));
}

// A log in use stops (the file closes once "rx" is done with its chunk);
// otherwise one starts, appended to as --log does. Only a regular file or a
// new one is opened: a FIFO without a reader would hold the open for good.
void TerminalMenu::toggle_log(char32_t) {
  Published<TerminalLog>& log_in_use = session_.log_;
  if (const auto log = log_in_use.load()) {
    log_in_use.store(nullptr);
    report(fmt::format("--- log stopped: {} ---\n", log->path()));
    return;
  }
  const std::string name = without_line_end(prompt_line("\n--- Log file: "));
  if (name.empty()) return;
  const auto refused = [&](std::string_view reason) {
    report(fmt::format("--- cannot open log {}: {} ---\n", name, reason));
  };
  struct stat status {};
  if (::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
    return refused("not a regular file");
  try {
    log_in_use.store(std::make_shared<TerminalLog>(name));
  } catch (const LogError& error) {
    return refused(error.what());
  }
  report(fmt::format("--- logging to {} ---\n", name));
}

}  // namespace qor
