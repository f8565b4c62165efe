/*
 * Turns the command line into a SimOptions and prints the help, both from one table of options.
 * Each row holds a name, a value placeholder, a help text and a function that checks the value and
 * stores it in a Parsing. parse_sim_options walks the arguments, finds the row and calls its
 * function, and only after the last argument settles what depends on several options, so their
 * order on the command line does not matter for those. Bad input leaves as a UsageError, and the
 * half-filled Parsing is dropped with it.
 */
#include "sim/sim_options.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <functional>
#include <string_view>
#include <vector>

#include "sim/board_identity.h"

namespace qor::sim {
namespace {

// Working state of one parse. Only options is returned; identity and info are kept apart until
// every argument is read, when one of them supplies the board's identification bytes.
struct Parsing {
  SimOptions options;
  Identity identity;
  // Being optional, it tells --info with an empty value, which asks for an empty answer, from no
  // --info at all.
  std::optional<Bytes> info;
};

// One row of the table. The views point at string literals, so they stay valid as long as the
// table does.
struct OptionSpec {
  std::string_view name;
  std::string_view value;  // empty for a flag
  std::string_view help;
  // Gets the value's text, or an empty string for a flag, and refuses a bad value by throwing
  // UsageError.
  std::function<void(Parsing&, const std::string&)> apply;
};

// Hex digit pairs, either case, spaces ignored ("CC", "00 00").
Bytes hex_value(std::string_view option, std::string text) {
  // Spaces go before the length is checked, so "00 00" becomes "0000" and gives two zero bytes.
  // Empty text passes and gives no bytes; a caller that needs at least one has to check for
  // itself.
  std::erase(text, ' ');
  const auto refuse = [option] {
    return UsageError(fmt::format("{} needs hex bytes such as CC or 0000", option));
  };
  if (text.size() % 2 != 0) throw refuse();
  Bytes bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    std::uint8_t byte = 0;
    auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
    // Parsing stops at the first character that is no hex digit without reporting an error, so the
    // end must be compared too: "4G" would otherwise pass as 04. A 0x prefix is refused the same
    // way, as from_chars does not take one.
    if (error != std::errc{} || end != text.data() + i + 2) throw refuse();
    bytes.push_back(byte);
  }
  return bytes;
}

// Decimal only, with min and max both allowed. An unsigned from_chars takes no sign, leading space
// or prefix, so "-1", "+5" and " 5" are refused, and "0x10" fails because parsing stops at the x.
std::uint64_t number_value(std::string_view option, const std::string& text, std::uint64_t min,
                           std::uint64_t max) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for 64 bits sets error and leaves value at 0, so the error has to be tested
  // as well as the range; with a min of 0 the range test alone would let it through.
  if (error != std::errc{} || end != text.data() + text.size() || value < min || value > max)
    throw UsageError(fmt::format("{} needs a number from {} to {}", option, min, max));
  return value;
}

// A decimal number, or a hexadecimal one after 0x.
std::uint64_t offset_value(std::string_view option, const std::string& text, std::uint64_t max) {
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  // The prefix is skipped by hand because from_chars does not accept it in base 16. "0x10" gives
  // 16 and "10" gives 10; a leading zero alone does not change the base, so "010" is 10 as well.
  const char* begin = text.data() + (hex ? 2 : 0);
  const char* end = text.data() + text.size();
  std::uint64_t value = 0;
  auto [stop, error] = std::from_chars(begin, end, value, hex ? 16 : 10);
  // A bare "0x" leaves nothing to parse and is refused here.
  if (begin == end || error != std::errc{} || stop != end || value > max)
    throw UsageError(fmt::format("{} needs a number from 0 to {} (0x for hex)", option, max));
  return value;
}

// N or N:COUNT, both from 1; COUNT is 1 unless given. An option of a counted
// fault may be given once.
void set_counted_fault(CountedFault& fault, std::string_view option, std::string_view text) {
  // A first of 0 stands for an option not given yet. This works because the number parser below
  // refuses 0, so a fault that has been set is never mistaken for an unset one.
  if (fault.first != 0) throw UsageError(fmt::format("{} may be given only once", option));
  const auto number = [option](std::string_view digits) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
        value == 0)
      throw UsageError(fmt::format("{} needs N or N:COUNT, numbers from 1", option));
    return value;
  };
  const std::size_t colon = text.find(':');
  // Without a colon, substr gets npos as its length and takes the whole text. "3:2" gives first 3
  // and count 2, which hits events 3 and 4; "3" hits event 3 alone. "3:" fails on its empty count,
  // and "3:2:1" fails because the count's digits stop at the second colon.
  fault.first = number(text.substr(0, colon));
  fault.count = colon == std::string_view::npos ? 1 : number(text.substr(colon + 1));
}

// The rows, in the order the help lists them. The table is built on the first call and then stays
// unchanged, so pointers to its rows remain valid. A new option needs a row here and, if it
// depends on other options, a check at the end of parse_sim_options.
const std::vector<OptionSpec>& option_table() {
  static const std::vector<OptionSpec> table = {
      {"--link", "PATH", "keep a symbolic link PATH to the board's port while running",
       [](Parsing& p, const std::string& v) { p.options.link = v; }},
      {"--log", "FILE", "append what the board receives to FILE, one line per item (below)",
       [](Parsing& p, const std::string& v) { p.options.log = v; }},
      {"--baud", "N", "line speed for --pace, in bits per second (default 115200)",
       [](Parsing& p, const std::string& v) {
         // The upper limit also fits a 32-bit long, so the cast loses nothing.
         p.options.baud = static_cast<long>(number_value("--baud", v, 1, 100000000));
       }},
      {"--pace", "", "take in and send bytes at the --baud rate, 10 bits a byte",
       [](Parsing& p, const std::string&) { p.options.pace = true; }},
      {"--bootloader", "qor|pxn", "identification record layout (default qor)",
       [](Parsing& p, const std::string& v) {
         if (v == "qor")
           p.identity.bootloader = BootloaderKind::qor;
         else if (v == "pxn")
           p.identity.bootloader = BootloaderKind::pxn;
         else
           throw UsageError("--bootloader needs qor or pxn");
       }},
      {"--cpu", "vessa|brontel|HEX", "CPU type byte (default vessa, 02; brontel is 01)",
       [](Parsing& p, const std::string& v) {
         if (v == "vessa")
           p.identity.cpu = CPU_VESSA;
         else if (v == "brontel")
           p.identity.cpu = CPU_BRONTEL;
         else {
           // A single digit gets a leading zero, so "2" means 02. An empty value comes back as no
           // bytes and "0102" as two; the size test refuses both.
           Bytes b = hex_value("--cpu", v.size() == 1 ? "0" + v : v);
           if (b.size() != 1) throw UsageError("--cpu needs vessa, brontel or one hex byte");
           p.identity.cpu = b[0];
         }
       }},
      {"--board", "kdv|juvrel", "board type (default kdv)",
       [](Parsing& p, const std::string& v) {
         if (v == "kdv")
           p.identity.board = BoardKind::kdv;
         else if (v == "juvrel")
           p.identity.board = BoardKind::juvrel;
         else
           throw UsageError("--board needs kdv or juvrel");
       }},
      {"--variant", "LETTER", "board variant letter (default A)",
       [](Parsing& p, const std::string& v) {
         // Takes whatever single character is given; nothing here restricts it to letters or
         // changes its case.
         if (v.size() != 1) throw UsageError("--variant needs one character");
         p.identity.variant = v[0];
       }},
      {"--info", "HEX",
       "answer the info command with exactly these bytes (may be empty);\n"
       "overrides --bootloader, --cpu, --board and --variant",
       [](Parsing& p, const std::string& v) { p.info = hex_value("--info", v); }},
      {"--flash-size", "N", "flash size in bytes, from board address 8000 (default 32768)",
       [](Parsing& p, const std::string& v) {
         // The limit is a size, so ADDRESS_SPACE itself, 16777216, is allowed. For --corrupt-flash
         // the limit is an offset and therefore one less.
         p.options.board.flash_size = number_value("--flash-size", v, 1, ADDRESS_SPACE);
       }},
      {"--ack", "HEX", "acknowledge the preamble with these bytes instead of CC",
       [](Parsing& p, const std::string& v) {
         p.options.board.ack = hex_value("--ack", v);
         // An empty ack is how --no-ack is stored, so it is refused here. The two options write
         // the same field and the later one wins: "--no-ack --ack CC" acknowledges with CC, while
         // the reverse order sends nothing.
         if (p.options.board.ack.empty()) throw UsageError("--ack needs at least one byte");
       }},
      {"--no-ack", "", "send no acknowledgement (commands are still read and answered)",
       [](Parsing& p, const std::string&) { p.options.board.ack.clear(); }},
      {"--silent", "", "a dead board: send nothing, log every byte as outside a frame",
       [](Parsing& p, const std::string&) { p.options.board.silent = true; }},
      {"--sync-silent", "", "give no reply to the sync command",
       [](Parsing& p, const std::string&) { p.options.board.sync_silent = true; }},
      {"--clear-reply", "HEX",
       "reply to the clear command (default 00; the flash is\n"
       "erased only when the reply is 00; may be empty)",
       [](Parsing& p, const std::string& v) {
         // Empty is allowed here, unlike for --ack, and means that no reply bytes are set.
         p.options.board.clear_reply = hex_value("--clear-reply", v);
       }},
      {"--check-fail", "", "answer every check command with FF",
       [](Parsing& p, const std::string&) { p.options.board.check_fail = true; }},
      {"--write-flash-reply", "HEX",
       "reply to the flash write (default 00; the image is\n"
       "stored only when the reply is 00; may be empty)",
       [](Parsing& p, const std::string& v) {
         p.options.board.write_flash_reply = hex_value("--write-flash-reply", v);
       }},
      {"--read-extra", "N", "send N bytes more than asked in answer to every read",
       [](Parsing& p, const std::string& v) {
         p.options.board.read_extra = number_value("--read-extra", v, 0, ADDRESS_SPACE);
       }},
      {"--flash-write-time", "MS",
       "the flash write takes MS milliseconds: its verdict goes\n"
       "out that long after the image, and the board takes in\n"
       "nothing meanwhile (default 0, at once)",
       [](Parsing& p, const std::string& v) {
         p.options.board.flash_write_time =
             std::chrono::milliseconds(number_value("--flash-write-time", v, 0, 600000));
       }},
      {"--corrupt-flash", "OFFSET",
       "store the byte at this flash offset with all its bits\n"
       "flipped whenever an image covering it is stored (the\n"
       "verdict stays 00); 0x for hex; may be repeated",
       [](Parsing& p, const std::string& v) {
         // Adds to a list, so repeating the option corrupts further bytes. The limit here is only
         // the largest offset a flash of the greatest size could have; the flash size may still
         // change with a later argument, so the real bound is checked after the loop.
         p.options.board.corrupt_flash.push_back(
             static_cast<std::size_t>(offset_value("--corrupt-flash", v, ADDRESS_SPACE - 1)));
       }},
      {"--drop-memory-writes", "", "take in memory writes but store nothing of them",
       [](Parsing& p, const std::string&) { p.options.board.drop_memory_writes = true; }},
      {"--drop-ack", "N[:COUNT]",
       "miss the Nth preamble 55 AA the bootloader receives and\n"
       "the COUNT-1 after it (counted faults: below): send no\n"
       "acknowledgement; the bytes up to the next 55 AA are\n"
       "outside a frame",
       [](Parsing& p, const std::string& v) {
         // The four counted faults share one parser and differ in the field they fill; the
         // option's name is passed along for the error messages.
         set_counted_fault(p.options.board.drop_ack, "--drop-ack", v);
       }},
      {"--cut-read", "N[:COUNT]",
       "send only the first half of the Nth reply to a read\n"
       "(03, 08) and of the COUNT-1 after it",
       [](Parsing& p, const std::string& v) {
         set_counted_fault(p.options.board.cut_read, "--cut-read", v);
       }},
      {"--miss-info", "N[:COUNT]",
       "acknowledge the Nth info command and the COUNT-1 after\n"
       "it, but send no reply",
       [](Parsing& p, const std::string& v) {
         set_counted_fault(p.options.board.miss_info, "--miss-info", v);
       }},
      {"--miss-verdict", "N[:COUNT]",
       "store the image of the Nth flash write that fits and of\n"
       "the COUNT-1 after it as usual, but send no verdict",
       [](Parsing& p, const std::string& v) {
         set_counted_fault(p.options.board.miss_verdict, "--miss-verdict", v);
       }},
      {"--hangup-after-bytes", "N",
       "after receiving N bytes, close the port as if the\n"
       "device was unplugged, then exit",
       [](Parsing& p, const std::string& v) {
         p.options.hangup_after_bytes = number_value("--hangup-after-bytes", v, 1, UINT64_MAX);
       }},
      {"--stall-after-bytes", "N",
       "after taking in N bytes, read no more from the port:\n"
       "its buffer fills and the writer blocks, as on a line\n"
       "whose CTS is held inactive",
       [](Parsing& p, const std::string& v) {
         // Starts from 0, unlike --hangup-after-bytes, which needs at least 1.
         p.options.stall_after_bytes = number_value("--stall-after-bytes", v, 0, UINT64_MAX);
       }},
      {"--stream", "",
       "while a program has the port open, send 00 01 .. FF\n"
       "00 .. without end, answers mixed in (at the --pace\n"
       "rate, else as fast as the port takes them)",
       [](Parsing& p, const std::string&) { p.options.stream = true; }},
      {"--line-bridge", "PATH",
       "listen at the Unix socket PATH for the control lines\n"
       "(DTR, RTS, BREAK) the uploader sets, through the test\n"
       "bridge (below); a real adapter needs no bridge",
       [](Parsing& p, const std::string& v) { p.options.line_bridge = v; }},
      {"--reset-line", "LINE",
       "the board's reset is wired to LINE: dtr, rts,\n"
       "dtr-inverted or rts-inverted (below); it resets into\n"
       "its bootloader only when the line says so, and the\n"
       "port's opens and closes no longer reset it",
       [](Parsing& p, const std::string& v) {
         // The result is stored before it is tested, which does no harm: the throw abandons the
         // whole Parsing, so no caller sees the empty value.
         p.options.reset_line = reset_wire_named(v);
         if (!p.options.reset_line)
           throw UsageError("--reset-line needs dtr, rts, dtr-inverted or rts-inverted");
       }},
      {"--reset-edge", "",
       "with --reset-line: reset on the edge into the reset\n"
       "level only, as through an auto-reset capacitor",
       [](Parsing& p, const std::string&) { p.options.reset_edge = true; }},
      {"--reset-on-preamble", "", "the greeting program returns to the bootloader on 55 AA",
       [](Parsing& p, const std::string&) { p.options.board.reset_on_preamble = true; }},
      {"--run-program", "",
       "the board runs a program from the start and after every\n"
       "reset: it sends \"tick N\" every second while the port\n"
       "is open and echoes every byte it receives (with\n"
       "--reset-on-preamble, 55 AA leads to the bootloader)",
       [](Parsing& p, const std::string&) { p.options.board.start_in_program = true; }},
      {"--help", "", "show this help and exit",
       [](Parsing& p, const std::string&) { p.options.help = true; }},
      {"--version", "", "show the version and exit",
       [](Parsing& p, const std::string&) { p.options.version = true; }},
  };
  return table;
}

// Returns a pointer into the static table, or null for an unknown name. Names must match in full;
// abbreviations are not accepted.
const OptionSpec* find_option(std::string_view name) {
  if (name == "-h") name = "--help";
  for (const auto& option : option_table())
    if (option.name == name) return &option;
  return nullptr;
}

}  // namespace

// Accepts "--name value" and "--name=value". Giving a plain option twice keeps the last value,
// since its function assigns over the first; --corrupt-flash collects its values, and the counted
// faults refuse a second use. --help does not end the parse, so a bad argument after it is still
// reported as an error.
SimOptions parse_sim_options(std::span<const std::string> args) {
  Parsing parsing;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Splits at the first equals sign, so "--link=a=b" gives the value "a=b". The value has to be
    // copied out before name is shortened. An argument without the two dashes is left whole.
    if (auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    const OptionSpec* option = find_option(name);
    if (!option) throw UsageError(fmt::format("unknown argument: {}", args[i]));
    // A row without a placeholder is a flag. "--pace=" is refused too, because value is then
    // present though empty; this is why presence is tested and not the text.
    if (option->value.empty()) {
      if (value) throw UsageError(fmt::format("{} takes no value", name));
      // Gives value an empty string, as it is dereferenced below for flags as well.
      value.emplace();
    } else if (!value) {
      if (i + 1 >= args.size()) throw UsageError(fmt::format("{} needs a value", name));
      // Takes the next argument whatever it looks like, so "--log --pace" names a file "--pace".
      // Advancing i keeps the loop from reading the value as an option.
      value = args[++i];
    }
    option->apply(parsing, *value);
  }
  // Decided once all arguments are read, so --info overrides --cpu, --board and the others even
  // when they come after it.
  parsing.options.board.identity =
      parsing.info ? *parsing.info : identification_record(parsing.identity);
  if (parsing.options.reset_edge && !parsing.options.reset_line)
    throw UsageError("--reset-edge needs --reset-line");
  // Uses the final flash size, so "--corrupt-flash 0x9000 --flash-size 65536" is accepted: offset
  // 36864 lies within 65536, though it would be past the end of the default 32768.
  for (std::size_t offset : parsing.options.board.corrupt_flash)
    if (offset >= parsing.options.board.flash_size)
      throw UsageError(fmt::format("--corrupt-flash {} lies past the end of the {}-byte flash",
                                   offset, parsing.options.board.flash_size));
  return parsing.options;
}

// The list of options comes from the table, so a new row appears by itself. The texts before and
// after it are fixed and have to be kept in step with the simulator's behaviour by hand.
std::string sim_help() {
  std::string text =
      "usage: qor-board-sim [options]\n"
      "\n"
      "A simulated board running the QOR serial bootloader, on a pseudo-terminal.\n"
      "The first line printed is the path of the port to use (qor-uploader -d PATH).\n"
      "The simulator keeps running across many runs of qor-uploader until it gets\n"
      "SIGINT or SIGTERM.\n"
      "\n"
      "options:\n";
  for (const auto& option : option_table()) {
    std::string head = std::string(option.name);
    if (!option.value.empty()) head += " " + std::string(option.value);
    std::string help(option.help);
    // Indents the further lines of a help text to the column where its first line starts: 2
    // spaces, 22 for the head and 1 more make 25. Each newline is replaced by 26 characters, and
    // pos must skip them all, or the search would find the same newline again and never end.
    for (std::size_t pos = 0; (pos = help.find('\n', pos)) != std::string::npos; pos += 26)
      help.replace(pos, 1, "\n" + std::string(25, ' '));
    // The width pads but does not cut. "--miss-verdict N[:COUNT]" has 24 characters, so its first
    // help line starts two columns further right than the lines below it.
    text += fmt::format("  {:<22} {}\n", head, help);
  }
  text +=
      "\n"
      "The board:\n"
      "  memory is a sparse 24-bit space, unwritten bytes read 00; the flash starts at\n"
      "  board address 8000 and is erased to FF. The flash write takes board\n"
      "  addresses (8000 is flash offset 0); the flash read and check take flash\n"
      "  offsets. Execute (06, 0B) starts a greeting program: it sends one line of\n"
      "  text, then echoes every byte it receives (with --run-program it also\n"
      "  sends its tick lines).\n"
      "\n"
      "Back to the bootloader (a pseudo-terminal has no DTR line to reset with),\n"
      "unless --reset-line is given (below):\n"
      "  - when the last program that has the port open closes it; so every run of\n"
      "    qor-uploader meets the bootloader, and bytes the board sent that nobody\n"
      "    read are dropped;\n"
      "  - on SIGUSR1;\n"
      "  - with --reset-on-preamble, when the greeting program receives 55 AA (it\n"
      "    then acknowledges at once).\n"
      "With --run-program, the port closing and SIGUSR1 start the board's program\n"
      "again instead (its tick count from 1); 55 AA still leads to the bootloader.\n"
      "SIGUSR2 closes the port as if the device was unplugged; the simulator exits.\n"
      "Before the board closes the port (SIGUSR2, --hangup-after-bytes), the\n"
      "program that has it open reads what the board sent (3 s at most).\n"
      "\n"
      "The control lines (--line-bridge, --reset-line):\n"
      "  a pseudo-terminal carries no DTR, RTS or BREAK. The tests run qor-uploader\n"
      "  with a test bridge, a preloaded library that hands its line calls on the\n"
      "  port to the socket of --line-bridge; real adapters need no bridge. Every\n"
      "  line starts inactive. With --reset-line the board is held in reset while\n"
      "  its line is at the reset level (active; inactive for the -inverted wires)\n"
      "  and starts its bootloader when the line leaves it; with --reset-edge it\n"
      "  starts its bootloader at once when the line goes to the reset level, and\n"
      "  holding it does nothing. Held in reset, the board takes in and sends\n"
      "  nothing. A reset by the line starts the bootloader also with --run-program.\n"
      "  The board keeps running its program otherwise: the port's opens and closes\n"
      "  no longer reset it (SIGUSR1 still does).\n"
      "\n"
      "Counted faults (--drop-ack, --cut-read, --miss-info, --miss-verdict): the\n"
      "events of each kind are numbered from 1 since the simulator started, across\n"
      "resets and runs of qor-uploader; the fault hits events N to N+COUNT-1\n"
      "(COUNT is 1 unless given). Each may be given once.\n"
      "\n"
      "Log (--log): one line per item received, upper-case hex:\n"
      "  04                        a command: the code, then address, length and data\n"
      "  03 341201 2000            in wire order (address low, high, bank)\n"
      "  02 001000 0300 010203\n"
      "  byte 41                   a byte outside a frame, or one the program received\n"
      "  # opened, # closed        the port was opened / closed by another program\n"
      "  # reset, # hangup         SIGUSR1 reset / the port was closed by the board\n"
      "  # incomplete 02 001000    a frame cut short by a reset\n"
      "  # stalled                 --stall-after-bytes: the board reads no more\n"
      "  # dropped ack             --drop-ack: a preamble missed\n"
      "  # cut reply               --cut-read: a read's reply cut to its first half\n"
      "  # missed info             --miss-info: an info command left unanswered\n"
      "  # missed verdict          --miss-verdict: a flash write's verdict not sent\n"
      "  line DTR 1 at 1234.567 ms a control line set through the test bridge (DTR,\n"
      "                            RTS or BREAK; 1 active, 0 inactive), with the time\n"
      "                            since the simulator started; one line per change\n"
      "  # held in reset by DTR    --reset-line: the board went into reset\n"
      "  # reset by DTR            --reset-line: the board started its bootloader\n";
  return text;
}

}  // namespace qor::sim
