// The command line.
//
// The first input byte chooses between two runs:
//   - even: the rest is an argument vector, arguments separated by NUL
//     bytes, fed to the parser as it stands. Whatever it holds, parsing ends
//     with options or with RunError 0 (help, on standard output) or 2 (a
//     usage error: the usage and an "error:" line on standard error), and
//     never with another exception. The checks after parsing end with
//     status 2 exactly when one of the rules after parsing is broken (equal
//     exit and menu keys, a key the console never delivers, --watch without
//     -m write, a FILENAME and -t, --attach with -m, a file, -x, -s or
//     --hex-string, --verify without -m write, -o without -m read or with
//     an empty name, --all without exactly one -d naming a usb: port, and
//     with several boards (-d more than once, or --all) -t, --watch,
//     --attach, -s, -o without {name}, or a -d given twice; --strict
//     with a -m text that names no mode, nor "none"; --json with a
//     terminal that is not scripted, or with -o -; --expect, --fail,
//     --send and --timeout count as the terminal; --config with
//     --no-config; a --reset that uses RTS, or --rts, without --flow
//     none), else with status 1 exactly when "help" is among the
//     filters, else not at all. Parsed options keep the
//     value rules: --eol is CR, LF or CRLF, character codes are Unicode
//     scalar values, the baud rate is from 1 to 2^32 - 1, -s is not
//     negative, --wait is from 0 to a million seconds, a reply gap other
//     than the default is from 1 to 800 ms and came with --fast, and every
//     -d is kept, in order, the last one also as the device; --retries is
//     from 0 to 100.
//   - odd: the rest picks a valid command line (options in any order, long,
//     abbreviated, short, grouped, attached and "=" forms; the options
//     recognised only in full spelled in full), which must parse without an
//     error to exactly the values chosen.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/output.h"
#include "base/run_error.h"
#include "fuzz_check.h"
#include "ports/usb_port_name.h"
#include "run/options.h"

namespace {

constexpr std::string_view LONG_NAMES[] = {
    "help", "baudrate", "flash",    "device", "address", "length", "hex-string",
    "mode", "execute",  "no-reset", "sync",   "verbose", "terminal", "quiet",
    "raw",  "encoding", "echo",     "filter", "eol",     "exit-char", "menu-char"};

bool is_scalar(long code) { return code >= 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF); }

// Enter and DEL: the console hands them over as 10 and 8.
bool never_typed(long code) { return code == 13 || code == 127; }

void check_values(const qor::Options& o) {
  using namespace std::chrono_literals;
  FUZZ_CHECK(o.eol == qor::EolMode::cr || o.eol == qor::EolMode::lf || o.eol == qor::EolMode::crlf);
  FUZZ_CHECK(is_scalar(o.exit_char) && is_scalar(o.menu_char));
  FUZZ_CHECK(o.baudrate >= 1 && o.baudrate <= 4294967295L && o.verbose >= 0);
  FUZZ_CHECK(!o.sync || *o.sync >= 0);
  FUZZ_CHECK(!o.wait || (*o.wait >= 0ms && *o.wait <= 1'000'000s));
  FUZZ_CHECK(o.reply_gap == qor::DEFAULT_REPLY_GAP ||
             (o.fast && o.reply_gap >= 1ms && o.reply_gap <= 800ms));
  FUZZ_CHECK(o.devices.empty() ? !o.device : o.device == o.devices.back());
  FUZZ_CHECK(o.retries >= 0 && o.retries <= 100);
}

// Whether the checks after parsing refuse these options as a usage error.
bool refused_after_parsing(const qor::Options& o) {
  // A script (--expect, --fail, --send, --timeout) is a terminal.
  const bool terminal = o.terminal || o.scripted();
  const bool keys = o.exit_char == o.menu_char || never_typed(o.exit_char) ||
                    never_typed(o.menu_char);
  const bool watch = o.watch && (o.mode != qor::Mode::write || !o.filename || !terminal);
  const bool attach =
      o.attach && (o.mode_given || o.filename || o.execute || o.sync || o.hex_string);
  const bool verify = o.verify && o.mode != qor::Mode::write;
  const bool output = o.output && (o.mode != qor::Mode::read || o.output->empty());
  // --all takes one usb: name; several boards take nothing that needs the
  // user at one board's side, and one -o file each.
  const bool all = o.all && (o.devices.size() != 1 || !qor::names_usb_port(*o.device));
  const bool several = o.devices.size() > 1 || o.all;
  const bool at_one_board = terminal || o.watch || o.attach || o.sync;
  const bool one_file_each = o.output && o.output->find("{name}") == std::string::npos;
  bool named_twice = false;
  for (auto device = o.devices.begin(); device != o.devices.end(); ++device)
    named_twice = named_twice || std::find(o.devices.begin(), device, *device) != device;
  const bool rack = several && (at_one_board || one_file_each || named_twice);
  // --strict refuses a mode nobody meant; --json keeps standard output its
  // own, which a scripted terminal leaves it.
  const bool strict = o.strict && o.mode_given && o.mode == qor::Mode::other &&
                      o.mode_text != qor::NO_MODE;
  const bool json = o.json && (((o.terminal || o.attach) && !o.scripted()) || o.watch ||
                               (o.output && *o.output == "-"));
  // The settings files: a named one, or none, not both.
  const bool config = o.config && o.no_config;
  // Under RTS/CTS the system drives RTS.
  const bool rts = o.rtscts && (o.reset.uses_rts() || o.rts);
  return keys || watch || attach || verify || output || all || rack || strict || json || config ||
         rts;
}

bool asks_filter_help(const qor::Options& o) {
  return std::find(o.filter.begin(), o.filter.end(), "help") != o.filter.end();
}

void any_arguments(FuzzedDataProvider& input) {
  std::vector<std::string> args;
  const std::string all = input.ConsumeRemainingBytesAsString();
  std::size_t at = 0;
  while (at <= all.size() && !all.empty()) {
    const std::size_t end = std::min(all.find('\0', at), all.size());
    args.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  std::ostringstream out, err;
  qor::Options options;
  try {
    options = qor::parse_command_line(args, out);
  } catch (const qor::RunError& error) {
    qor::Output output(out);
    qor::print_run_error(error, output, err);
    const int status = error.status();
    FUZZ_CHECK(status == 0 || status == 2);
    // Status 0 comes only after the help or the version.
    if (status == 0)
      FUZZ_CHECK((out.str().starts_with("usage: ") ||
                  out.str() == std::string("qor-uploader ") + QOR_VERSION + "\n") &&
                 err.str().empty());
    if (status == 2)
      FUZZ_CHECK(err.str().starts_with("usage: ") && err.str().find("error: ") != std::string::npos);
    return;
  }
  check_values(options);
  const bool refused = refused_after_parsing(options);
  const bool filter_help = asks_filter_help(options);
  try {
    qor::check_options(options, err);
  } catch (const qor::RunError& error) {
    FUZZ_CHECK(error.status() == (refused ? 2 : 1));
    FUZZ_CHECK(refused || filter_help);
    if (error.status() == 2) FUZZ_CHECK(std::string_view(error.what()).starts_with("usage: "));
    return;
  }
  FUZZ_CHECK(!refused && !filter_help);
  FUZZ_CHECK(!options.filter.empty() && options.exit_char != options.menu_char);
  FUZZ_CHECK(!options.attach || options.terminal);
}

// A command line built from choices, and what it must parse to.
class ValidLine {
 public:
  explicit ValidLine(FuzzedDataProvider& input) : in_(input) {}

  void build() {
    value("mode", 'm', text(), [](qor::Options& o, const std::string& v) {
      o.mode = qor::parse_mode(v);
      o.mode_given = true;
    });
    const auto steps = in_.ConsumeIntegralInRange<int>(0, 12);
    for (int i = 0; i < steps; ++i) step();
    if (in_.ConsumeBool()) {
      // The positional goes between two options, never between an option
      // and its value.
      const std::string name = text();
      starts_.push_back(args_.size());
      const auto at = starts_[in_.ConsumeIntegralInRange<std::size_t>(0, starts_.size() - 1)];
      args_.insert(args_.begin() + static_cast<std::ptrdiff_t>(at), name);
      expect_.filename = name;
    }
    if (bare_sync_) {
      args_.push_back("--sync");
      expect_.sync = 4;
    }
  }

  void check() {
    std::ostringstream out, err;
    const qor::Options got = qor::parse_command_line(args_, out);
    FUZZ_CHECK(err.str().empty() && out.str().empty());
    FUZZ_CHECK(got.filename == expect_.filename);
    FUZZ_CHECK(got.baudrate == expect_.baudrate && got.flash == expect_.flash);
    FUZZ_CHECK(got.device == expect_.device && got.address == expect_.address);
    FUZZ_CHECK(got.devices == expect_.devices && got.all == expect_.all);
    FUZZ_CHECK(got.length == expect_.length && got.hex_string == expect_.hex_string);
    FUZZ_CHECK(got.mode == expect_.mode && got.execute == expect_.execute);
    FUZZ_CHECK(got.no_reset == expect_.no_reset && got.sync == expect_.sync);
    FUZZ_CHECK(got.verbose == expect_.verbose && got.terminal == expect_.terminal);
    FUZZ_CHECK(got.quiet == expect_.quiet && got.raw == expect_.raw);
    FUZZ_CHECK(got.serial_port_encoding == expect_.serial_port_encoding);
    FUZZ_CHECK(got.echo == expect_.echo && got.filter == expect_.filter);
    FUZZ_CHECK(got.eol == expect_.eol);
    FUZZ_CHECK(got.exit_char == expect_.exit_char && got.menu_char == expect_.menu_char);
    FUZZ_CHECK(got.fast == expect_.fast && got.reply_gap == expect_.reply_gap);
    FUZZ_CHECK(got.wait == expect_.wait && got.output == expect_.output);
    FUZZ_CHECK(got.verify == expect_.verify && got.watch == expect_.watch);
    FUZZ_CHECK(got.attach == expect_.attach && got.log == expect_.log);
    FUZZ_CHECK(got.timestamps == expect_.timestamps && got.reconnect == expect_.reconnect);
    FUZZ_CHECK(got.json == expect_.json && got.strict == expect_.strict);
    FUZZ_CHECK(got.retries == expect_.retries);
    FUZZ_CHECK(got.reset == expect_.reset && got.dtr == expect_.dtr);
  }

 private:
  using Store = void (*)(qor::Options&, const std::string&);

  // A text that can stand alone as an argument: it never starts with '-'.
  std::string text() {
    static constexpr char ALPHABET[] = "abcdefxyzABCZ0123456789/._:- ";
    std::string t(in_.ConsumeIntegralInRange<std::size_t>(1, 12), 'a');
    for (char& c : t) c = ALPHABET[in_.ConsumeIntegralInRange<std::size_t>(0, sizeof ALPHABET - 2)];
    if (t[0] == '-') t[0] = '_';
    return t;
  }

  // The long name as typed: in full, or cut to a prefix no other name shares
  // (LONG_NAMES holds those that may be cut; the others come in full).
  std::string spelled(std::string_view name) {
    if (std::find(std::begin(LONG_NAMES), std::end(LONG_NAMES), name) == std::end(LONG_NAMES))
      return std::string(name);
    const auto cut = in_.ConsumeIntegralInRange<std::size_t>(1, name.size());
    const std::string_view prefix = name.substr(0, cut);
    int sharing = 0;
    for (auto other : LONG_NAMES) sharing += other.starts_with(prefix) ? 1 : 0;
    return std::string(sharing == 1 || prefix == name ? prefix : name);
  }

  void flag(std::string_view name, char short_name) {
    if (short_name && in_.ConsumeBool()) {
      // Grouped with the short flags before it when there are some.
      if (!args_.empty() && last_was_short_flag_ && in_.ConsumeBool())
        args_.back() += short_name;
      else
        push(std::string("-") + short_name);
      last_was_short_flag_ = true;
      return;
    }
    push("--" + spelled(name));
    last_was_short_flag_ = false;
  }

  // The first argument of an option.
  void push(std::string arg) {
    starts_.push_back(args_.size());
    args_.push_back(std::move(arg));
  }

  void value(std::string_view name, char short_name, const std::string& v, Store store) {
    store(expect_, v);
    last_was_short_flag_ = false;
    switch (in_.ConsumeIntegralInRange<int>(0, short_name ? 3 : 1)) {
      case 0: push("--" + spelled(name) + "=" + v); return;
      case 1: push("--" + spelled(name)); break;
      case 2: push(std::string("-") + short_name + v); return;
      default: push(std::string("-") + short_name); break;
    }
    args_.push_back(v);
  }

  void step() {
    switch (in_.ConsumeIntegralInRange<int>(0, 35)) {
      case 0: flag("flash", 'k'); expect_.flash = true; break;
      case 1: flag("execute", 'x'); expect_.execute = true; break;
      case 2: flag("no-reset", 'r'); expect_.no_reset = true; break;
      case 3: flag("verbose", 'v'); ++expect_.verbose; break;
      case 4: flag("terminal", 't'); expect_.terminal = true; break;
      case 5: flag("quiet", 'q'); expect_.quiet = true; break;
      case 6: flag("raw", '\0'); expect_.raw = true; break;
      case 7: flag("echo", 'e'); expect_.echo = true; break;
      case 8:
        // Given again, another board: every -d is kept.
        value("device", 'd', text(), [](auto& o, auto& v) {
          o.device = v;
          o.devices.push_back(v);
        });
        break;
      case 9: value("address", 'a', text(), [](auto& o, auto& v) { o.address = v; }); break;
      case 10: value("hex-string", '\0', text(), [](auto& o, auto& v) { o.hex_string = v; }); break;
      case 11: value("encoding", '\0', text(), [](auto& o, auto& v) { o.serial_port_encoding = v; }); break;
      case 12: value("filter", 'f', text(), [](auto& o, auto& v) { o.filter.push_back(v); }); break;
      case 13:
        value("mode", 'm', text(), [](auto& o, auto& v) {
          o.mode = qor::parse_mode(v);
          o.mode_text = v;
          o.mode_given = true;
        });
        break;
      case 14:
        value("baudrate", 'b', std::to_string(in_.ConsumeIntegralInRange<long>(1, 4000000)),
              [](auto& o, auto& v) { o.baudrate = std::stol(v); });
        break;
      case 15:
        value("length", 'l', std::to_string(in_.ConsumeIntegral<long>()),
              [](auto& o, auto& v) { o.length = std::stol(v); });
        break;
      case 16:
        if (in_.ConsumeBool()) {
          bare_sync_ = true;
        } else {
          value("sync", 's', std::to_string(in_.ConsumeIntegralInRange<long>(0, 1000)),
                [](auto& o, auto& v) { o.sync = std::stol(v); });
          bare_sync_ = false;
        }
        break;
      case 17: {
        static constexpr const char* EOLS[] = {"cr", "LF", "CrLf", "crlf", "Lf", "CR"};
        value("eol", '\0', EOLS[in_.ConsumeIntegralInRange<int>(0, 5)],
              [](auto& o, auto& v) { o.eol = *qor::parse_eol_mode(v); });
        break;
      }
      case 18:
      case 19: {
        long code = in_.ConsumeIntegralInRange<long>(0, 0x10FFFF);
        // Surrogates, and Enter and DEL (which never arrive as keys), are refused.
        if ((code >= 0xD800 && code <= 0xDFFF) || code == 13 || code == 127) code = 0x41;
        if (in_.ConsumeBool())
          value("exit-char", '\0', std::to_string(code), [](auto& o, auto& v) { o.exit_char = std::stol(v); });
        else
          value("menu-char", '\0', std::to_string(code), [](auto& o, auto& v) { o.menu_char = std::stol(v); });
        break;
      }
      // Recognised only in full.
      case 20: flag("fast", '\0'); expect_.fast = true; break;
      case 21:
        value("reply-gap", '\0', std::to_string(in_.ConsumeIntegralInRange<long>(1, 800)),
              [](auto& o, auto& v) {
                o.reply_gap = std::chrono::milliseconds(std::stol(v));
                o.fast = true;
              });
        break;
      case 22: {
        // Seconds with up to three decimals, at most a million.
        const auto ms = in_.ConsumeIntegralInRange<long long>(0, 1'000'000'000);
        std::string seconds = std::to_string(ms / 1000);
        if (ms % 1000 != 0 || in_.ConsumeBool()) seconds += fmt::format(".{:03}", ms % 1000);
        value("wait", '\0', seconds, [](auto&, auto&) {});
        expect_.wait = std::chrono::milliseconds(ms);
        break;
      }
      case 23: value("output", 'o', text(), [](auto& o, auto& v) { o.output = v; }); break;
      case 24: value("log", '\0', text(), [](auto& o, auto& v) { o.log = v; }); break;
      case 25: flag("verify", '\0'); expect_.verify = true; break;
      case 26: flag("watch", '\0'); expect_.watch = true; break;
      case 27: flag("attach", '\0'); expect_.attach = true; break;
      case 28: flag("timestamps", '\0'); expect_.timestamps = true; break;
      case 29: flag("reconnect", '\0'); expect_.reconnect = true; break;
      case 30: flag("all", '\0'); expect_.all = true; break;
      case 31: flag("json", '\0'); expect_.json = true; break;
      case 32: flag("strict", '\0'); expect_.strict = true; break;
      case 33:
        value("retries", '\0', std::to_string(in_.ConsumeIntegralInRange<int>(0, 100)),
              [](auto& o, auto& v) { o.retries = std::stoi(v); });
        break;
      case 34:
        value("dtr", '\0', in_.ConsumeBool() ? "on" : "off",
              [](auto& o, auto& v) { o.dtr = v == "on"; });
        break;
      case 35: {
        // Sequences without RTS, which need no --flow none.
        static constexpr const char* SEQUENCES[] = {"dtr", "dtr-inverted", "none", "D0 W10 D1 B1 B0"};
        value("reset", '\0', SEQUENCES[in_.ConsumeIntegralInRange<int>(0, 3)], [](auto& o, auto& v) {
          std::string fault;
          o.reset = *qor::parse_reset_sequence(v, fault);
        });
        break;
      }
    }
  }

  FuzzedDataProvider& in_;
  std::vector<std::string> args_;
  std::vector<std::size_t> starts_;  // where each option's arguments begin
  qor::Options expect_;
  bool bare_sync_ = false;  // a later -s with a value replaces it
  bool last_was_short_flag_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  if (input.ConsumeIntegral<std::uint8_t>() % 2 == 0) {
    any_arguments(input);
  } else {
    ValidLine line(input);
    line.build();
    line.check();
  }
  return 0;
}
