/*
 * Checks the command line from its raw arguments to the finished options: the defaults, the
 * accepted spellings, the refusals, and the runs that end early with the help, the version or the
 * filter listing. run_parse() does the parse and the later checks in turn, and keeps either the
 * options or an exit status, along with the text of both streams. Two long tables feed it: one
 * pairs arguments with a function that inspects the options, the other with a status and the last
 * error line. The remaining tests compare the printed texts themselves.
 */
#include "run/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "base/output.h"
#include "base/run_error.h"
#include "text/filter_listing.h"

namespace qor {
namespace {

// The two endings exclude each other: a run that goes on leaves status at -1, and one that ends
// leaves options empty. Look at options before dereferencing it.
struct Outcome {
  std::optional<Options> options;  // set when the run goes on
  int status = -1;                 // set when it ends
  std::string out;
  std::string err;
};

// Parses and checks as the run sequence does.
Outcome run_parse(std::vector<std::string> args) {
  Outcome outcome;
  std::ostringstream out, err;
  try {
    // Two steps that can each throw: the parse deals with the arguments one by one, and the checks
    // with what only shows once they are all known, such as equal exit and menu characters.
    Options options = parse_command_line(args, out);
    check_options(options, err);
    // Set only when both steps have passed, so a command line that fails the second one still
    // counts as refused.
    outcome.options = options;
  } catch (const RunError& error) {
    // The help, the version and the filter listing come through here as well, as RunErrors with
    // status 0, 0 and 1. Ending early is therefore not the same as failing, and only the status
    // tells which it was.
    Output output(out);
    print_run_error(error, output, err);
    outcome.status = error.status();
  }
  // Read after the try block, so that text written before a throw is kept too.
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

// Each function looks only at the fields its row is about, and the defaults are left to their own
// test.
struct Accepted {
  std::vector<std::string> args;
  std::function<void(const Options&)> check;
};

TEST(Options, Defaults) {
  // Without --strict, a read that lacks both address and length is accepted. That makes this the
  // shortest way to see the other fields at their defaults.
  Outcome o = run_parse({"-m", "read"});
  ASSERT_TRUE(o.options);
  const Options& opt = *o.options;
  EXPECT_EQ(opt.mode, Mode::read);
  EXPECT_EQ(opt.baudrate, 115200);
  EXPECT_FALSE(opt.filename);
  EXPECT_FALSE(opt.device);
  EXPECT_FALSE(opt.address);
  EXPECT_FALSE(opt.hex_string);
  EXPECT_FALSE(opt.sync);
  // A missing -l shows as 0, not as an empty value. Under --strict, a read with an address and no
  // length is refused on that ground.
  EXPECT_EQ(opt.length, 0);
  EXPECT_EQ(opt.verbose, 0);
  EXPECT_FALSE(opt.flash || opt.execute || opt.no_reset || opt.terminal || opt.quiet || opt.raw ||
               opt.echo);
  EXPECT_EQ(opt.serial_port_encoding, "UTF-8");
  // The default is a real entry in the list. The first -f replaces it and does not add to it, as
  // the row with three filters below shows.
  EXPECT_EQ(opt.filter, std::vector<std::string>{"default"});
  EXPECT_EQ(opt.eol, EolMode::crlf);
  // As control characters, 29 is Ctrl+] and 20 is Ctrl+T. The two must differ, so changing one
  // default to the other's value would refuse every plain command line.
  EXPECT_EQ(opt.exit_char, 29);
  EXPECT_EQ(opt.menu_char, 20);
  // Joined so that one comparison covers both streams: an accepted command line prints nothing.
  EXPECT_EQ(o.out + o.err, "");
}

TEST(Options, AcceptedSpellings) {
  using V = std::vector<std::string>;
  // Rows that are about something else still carry a mode, because a command line without -m,
  // --list or --attach is refused before its options can be inspected.
  const std::vector<Accepted> cases = {
      {{"-m", "write", "-d", "/dev/ttyUSB0", "-x", "prog.bin"},
       [](const Options& o) {
         // -x takes no value, so the prog.bin behind it is the file.
         EXPECT_EQ(o.device, "/dev/ttyUSB0");
         EXPECT_TRUE(o.execute);
         EXPECT_EQ(o.filename, "prog.bin");
       }},
      {{"-mread", "-d/dev/x", "-l32", "-a7E2000"},
       [](const Options& o) {
         // A short option may have its value attached: -mread is -m read, and -l32 is -l 32.
         EXPECT_EQ(o.mode, Mode::read);
         EXPECT_EQ(o.device, "/dev/x");
         EXPECT_EQ(o.length, 32);
         // Kept as the text that was typed, not turned into a number here.
         EXPECT_EQ(o.address, "7E2000");
       }},
      {{"-vv", "-m", "read"}, [](const Options& o) { EXPECT_EQ(o.verbose, 2); }},
      {{"-v", "-m", "read", "--verbose", "-vtv"},
       [](const Options& o) {
         // Every v counts wherever it stands: one from -v, one from --verbose and two from -vtv
         // make 4. The t between them is an option of its own.
         EXPECT_EQ(o.verbose, 4);
         EXPECT_TRUE(o.terminal);
       }},
      {{"-rkxteq", "-m", "read"},
       [](const Options& o) {
         // Six letters, six flags. The r is --no-reset, since --raw has no short form.
         EXPECT_TRUE(o.no_reset && o.flash && o.execute && o.terminal && o.echo && o.quiet);
       }},
      {{"-vd", "/dev/x", "-m", "read"},
       [](const Options& o) {
         // A group of letters may end in an option with a value. Nothing follows the d within the
         // word, so it takes the next argument.
         EXPECT_EQ(o.verbose, 1);
         EXPECT_EQ(o.device, "/dev/x");
       }},
      {{"--mode=raw", "--hex-string", "55AA", "--device=/dev/y", "--baudrate=9600"},
       [](const Options& o) {
         // A long option takes its value after '=' or as the next argument, and one command line
         // may mix the two.
         EXPECT_EQ(o.mode, Mode::raw);
         EXPECT_EQ(o.hex_string, "55AA");
         EXPECT_EQ(o.device, "/dev/y");
         EXPECT_EQ(o.baudrate, 9600);
       }},
      // Unique prefixes of long options.
      {{"--mo", "read", "--dev", "/dev/z", "--ver", "--fl", "--no", "--hex=01", "--enc", "hexlify"},
       [](const Options& o) {
         EXPECT_EQ(o.mode, Mode::read);
         EXPECT_EQ(o.device, "/dev/z");
         // --ver also begins --version and --verify, but those two count only in full, so
         // --verbose is the single match left.
         EXPECT_EQ(o.verbose, 1);
         EXPECT_TRUE(o.flash && o.no_reset);
         EXPECT_EQ(o.hex_string, "01");
         EXPECT_EQ(o.serial_port_encoding, "hexlify");
       }},
      // --version is recognised only in full: its prefixes still mean --verbose.
      {{"--v", "--ve", "--ver", "--verb", "-m", "read"},
       [](const Options& o) { EXPECT_EQ(o.verbose, 4); }},
      {{"--ra", "--exi", "3", "--men=4", "-m", "read"},
       [](const Options& o) {
         // --exi is the shortest prefix that parts --exit-char from --execute. A plain --e is
         // refused as ambiguous.
         EXPECT_TRUE(o.raw);
         EXPECT_EQ(o.exit_char, 3);
         EXPECT_EQ(o.menu_char, 4);
       }},
      // -s: bare means 4; a value is taken unless it begins with a dash.
      {{"-m", "read", "-s"}, [](const Options& o) { EXPECT_EQ(o.sync, 4); }},
      {{"-s", "-m", "read"}, [](const Options& o) { EXPECT_EQ(o.sync, 4); }},
      {{"-s", "7", "-m", "read", "prog.bin"},
       [](const Options& o) {
         // -s has used up the 7, which leaves prog.bin as the file. Without a number in between,
         // -s would take the file name as its value and be refused.
         EXPECT_EQ(o.sync, 7);
         EXPECT_EQ(o.filename, "prog.bin");
       }},
      {{"-s0", "-m", "read"}, [](const Options& o) { EXPECT_EQ(o.sync, 0); }},
      {{"--sync", "-m", "read"}, [](const Options& o) { EXPECT_EQ(o.sync, 4); }},
      {{"--sync=2", "-m", "read"}, [](const Options& o) { EXPECT_EQ(o.sync, 2); }},
      {{"-vs", "-m", "read"},
       [](const Options& o) {
         // An -s at the end of a group looks at the next argument as well. Here that is -m, which
         // begins with a dash, so -s keeps its bare value.
         EXPECT_EQ(o.sync, 4);
         EXPECT_EQ(o.verbose, 1);
       }},
      // Values that look like negative numbers are values.
      {{"-m", "read", "-l", "-16"}, [](const Options& o) { EXPECT_EQ(o.length, -16); }},
      {{"-m", "-1"}, [](const Options& o) { EXPECT_EQ(o.mode, Mode::other); }},
      {{"-m", "read", "-5"}, [](const Options& o) { EXPECT_EQ(o.filename, "-5"); }},
      {{"-m", "read", "-l", "+8"}, [](const Options& o) { EXPECT_EQ(o.length, 8); }},
      // Filters in order; the eol choice in any case.
      {{"-m", "read", "-f", "colorize", "-fdebug", "--filter=direct"},
       [](const Options& o) {
         // The three spellings add to one list in command-line order, and "default" is no longer
         // in it.
         EXPECT_EQ(o.filter, (V{"colorize", "debug", "direct"}));
       }},
      {{"-m", "read", "--eol", "lf"}, [](const Options& o) { EXPECT_EQ(o.eol, EolMode::lf); }},
      {{"-m", "read", "--eol=Cr"}, [](const Options& o) { EXPECT_EQ(o.eol, EolMode::cr); }},
      {{"-m", "read", "--eol", "crlf"}, [](const Options& o) { EXPECT_EQ(o.eol, EolMode::crlf); }},
      // Any mode text is accepted; the last of a repeated option wins.
      {{"-m", "dance", "-m", "check"}, [](const Options& o) { EXPECT_EQ(o.mode, Mode::check); }},
      {{"-m", "read", "--exit-char", "55295", "--menu-char", "57344"},  // around the surrogates
       [](const Options& o) {
         // The refused codes run from 55296 (0xD800) to 57343 (0xDFFF), so these are the last code
         // below the gap and the first one above it.
         EXPECT_EQ(o.exit_char, 0xD7FF);
         EXPECT_EQ(o.menu_char, 0xE000);
       }},
      {{"-m", "read", "--exit-char", "1114111", "--menu-char", "0"},
       [](const Options& o) {
         // The two ends of the range: 1114111 is 0x10FFFF, the highest Unicode code point, and 0
         // is allowed too. One more, 1114112, is refused in the other table.
         EXPECT_EQ(o.exit_char, 0x10FFFF);
         EXPECT_EQ(o.menu_char, 0);
       }},
      {{"-m", "read", "--", "-file-with-dash"},
       [](const Options& o) { EXPECT_EQ(o.filename, "-file-with-dash"); }},
      // --list needs no -m; --wait takes decimal seconds.
      {{"--list"}, [](const Options& o) { EXPECT_TRUE(o.list); }},
      {{"-v", "--list", "-d", "usb:0403:6001"},
       [](const Options& o) {
         EXPECT_TRUE(o.list);
         // No -m was given, so the mode is other, the same value that a text naming no known mode
         // gets.
         EXPECT_EQ(o.mode, Mode::other);
       }},
      {{"-m", "read", "-d", "usb:0403:6001:A10K3Q2X", "--wait", "2.5"},
       [](const Options& o) {
         // The whole name is kept as typed and is not split into its parts here.
         EXPECT_EQ(o.device, "usb:0403:6001:A10K3Q2X");
         // Seconds are kept as milliseconds: 2.5 gives 2500, and .25, with no digit before the
         // point, gives 250.
         EXPECT_EQ(o.wait, std::chrono::milliseconds(2500));
         EXPECT_FALSE(o.list);
       }},
      {{"-m", "read", "--wait=.25"},
       [](const Options& o) { EXPECT_EQ(o.wait, std::chrono::milliseconds(250)); }},
      // --reply-gap implies --fast; the gap runs from 1 to 800 ms.
      {{"-m", "read"},
       [](const Options& o) {
         EXPECT_FALSE(o.fast);
         // The gap has its default even while fast is off, so its value alone does not tell
         // whether --fast was asked for.
         EXPECT_EQ(o.reply_gap, std::chrono::milliseconds(25));
       }},
      {{"-m", "read", "--fast"}, [](const Options& o) { EXPECT_TRUE(o.fast); }},
      {{"-m", "read", "--reply-gap", "1"},
       [](const Options& o) {
         EXPECT_TRUE(o.fast);
         EXPECT_EQ(o.reply_gap, std::chrono::milliseconds(1));
       }},
      {{"-m", "read", "--reply-gap=800", "--fast"},
       [](const Options& o) {
         EXPECT_TRUE(o.fast);
         EXPECT_EQ(o.reply_gap, std::chrono::milliseconds(800));
       }},
      // --verify and -o/--output; --ver still means --verbose, -o takes its value
      // attached too.
      {{"-m", "write", "--verify", "--ver", "p.bin"},
       [](const Options& o) {
         EXPECT_TRUE(o.verify);
         EXPECT_EQ(o.verbose, 1);
       }},
      {{"-m", "read", "-oboard.bin"}, [](const Options& o) { EXPECT_EQ(o.output, "board.bin"); }},
      {{"-m", "read", "--output=b.raw"}, [](const Options& o) { EXPECT_EQ(o.output, "b.raw"); }},
      // "-" (standard output) is a value, not an option.
      {{"-m", "read", "-o", "-"}, [](const Options& o) { EXPECT_EQ(o.output, "-"); }},
      {{"-m", "read"},
       [](const Options& o) {
         EXPECT_FALSE(o.verify);
         EXPECT_FALSE(o.output);
       }},
      // The new options are recognised only in full: --l still means --length.
      {{"-m", "read", "--l", "5", "--le=6"},
       [](const Options& o) {
         // --l and --le=6 both set the length and the later one wins. --l is not ambiguous with
         // --list and --log, because those have no abbreviations.
         EXPECT_EQ(o.length, 6);
         EXPECT_FALSE(o.list);
       }},
      // --attach needs no -m and brings the terminal; --log, --timestamps and
      // --reconnect are terminal settings; --r is still --raw.
      {{"--attach", "-d", "/dev/ttyUSB0", "--log", "board.log", "--timestamps", "--reconnect"},
       [](const Options& o) {
         EXPECT_TRUE(o.attach);
         EXPECT_TRUE(o.terminal);
         EXPECT_EQ(o.log, "board.log");
         EXPECT_TRUE(o.timestamps);
         EXPECT_TRUE(o.reconnect);
       }},
      {{"-m", "read", "-t", "--log=x.log", "--r"},
       [](const Options& o) {
         // The terminal settings are accepted without --attach too. --r stays unique because
         // --reconnect and --reply-gap must be written in full.
         EXPECT_FALSE(o.attach);
         EXPECT_EQ(o.log, "x.log");
         EXPECT_TRUE(o.raw);
         EXPECT_FALSE(o.reconnect);
       }},
  };
  for (const Accepted& c : cases) {
    // The joined arguments name the row in a failure report, as the checks below are the same for
    // all rows.
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    Outcome o = run_parse(c.args);
    // A refused row ends the test here, because the function below would otherwise be handed an
    // empty optional.
    ASSERT_TRUE(o.options) << o.err;
    // An accepted command line must also be silent, so a row that draws a warning fails even when
    // its options are right.
    EXPECT_EQ(o.err, "");
    c.check(*o.options);
  }
}

// One text serves all five conflicts and does not say which was found, so the --attach rows share
// it.
constexpr const char* ATTACH_ALONE =
    "qor-uploader: error: --attach can not be combined with -m, a file, -x, -s or --hex-string";

struct Refused {
  std::vector<std::string> args;
  int status;
  std::string message;  // the last line on standard error
};

// The order of the checks is part of what is tested. "-f help" alone reports the missing mode, and
// with --exit-char 20 it reports the clash with the default menu character 20, so both checks come
// before the filter listing. A fault also ends the parse where it stands: --bogus ahead of
// --version is reported, while in the version test the reverse order prints the version.
TEST(Options, UsageErrorsAndEarlyEnds) {
  // The large baud rates are 2^32 and 2^32 + 1. Cut to 32 bits they would become 0 and 1, so the
  // second would pass as a rate if the range were checked after narrowing. Integers are decimal
  // only, which is why 0x10 is refused, and a length too big for the number type gets the same
  // message as one that is no number. In "-vz" the complaint names the -z alone, not the group it
  // stands in.
  const std::vector<Refused> cases = {
      {{}, 2, "qor-uploader: error: the following argument is required: -m/--mode"},
      {{"-d", "/dev/x"}, 2, "qor-uploader: error: the following argument is required: -m/--mode"},
      {{"-m", "read", "--bogus"}, 2, "qor-uploader: error: unrecognized option: --bogus"},
      {{"-m", "read", "-z"}, 2, "qor-uploader: error: unrecognized option: -z"},
      {{"-m", "read", "-vz"}, 2, "qor-uploader: error: unrecognized option: -z"},
      {{"-m", "read", "-d"}, 2, "qor-uploader: error: argument -d/--device: expected one argument"},
      {{"-m", "read", "-d", "-v"},
       2,
       "qor-uploader: error: argument -d/--device: expected one argument"},
      {{"-m"}, 2, "qor-uploader: error: argument -m/--mode: expected one argument"},
      {{"-m", "read", "a.bin", "b.bin"}, 2, "qor-uploader: error: unrecognized argument: b.bin"},
      {{"-m", "read", "--e", "x"},
       2,
       "qor-uploader: error: ambiguous option: --e could match --execute, --encoding, --echo, "
       "--eol, --exit-char"},
      {{"-m", "read", "--h"},
       2,
       "qor-uploader: error: ambiguous option: --h could match --help, --hex-string"},
      {{"-m", "read", "-b", "fast"},
       2,
       "qor-uploader: error: argument -b/--baudrate: invalid integer value: 'fast'"},
      {{"-m", "read", "-b", "-9600"},
       2,
       "qor-uploader: error: argument -b/--baudrate: must not be negative: '-9600'"},
      {{"-m", "read", "-b", "0"},
       2,
       "qor-uploader: error: argument -b/--baudrate: not a baud rate the line can take: '0'"},
      {{"-m", "read", "-b", "4294967296"},
       2,
       "qor-uploader: error: argument -b/--baudrate: not a baud rate the line can take: "
       "'4294967296'"},
      {{"-m", "read", "-b", "4294967297"},
       2,
       "qor-uploader: error: argument -b/--baudrate: not a baud rate the line can take: "
       "'4294967297'"},
      {{"-m", "read", "-l", "0x10"},
       2,
       "qor-uploader: error: argument -l/--length: invalid integer value: '0x10'"},
      {{"-m", "read", "-l", "99999999999999999999"},
       2,
       "qor-uploader: error: argument -l/--length: invalid integer value: '99999999999999999999'"},
      {{"-m", "read", "-s", "prog.bin"},
       2,
       "qor-uploader: error: argument -s/--sync: invalid integer value: 'prog.bin'"},
      {{"-m", "read", "-s", "-1"},
       2,
       "qor-uploader: error: argument -s/--sync: must not be negative: '-1'"},
      {{"-m", "read", "-s", "1.5"},
       2,
       "qor-uploader: error: argument -s/--sync: invalid integer value: '1.5'"},
      {{"-m", "read", "--eol", "NL"},
       2,
       "qor-uploader: error: argument --eol: invalid choice: 'NL' (choose from 'CR', 'LF', "
       "'CRLF')"},
      {{"-m", "read", "--exit-char", "-1"},
       2,
       "qor-uploader: error: argument --exit-char: not a character code: '-1'"},
      {{"-m", "read", "--menu-char", "1114112"},
       2,
       "qor-uploader: error: argument --menu-char: not a character code: '1114112'"},
      {{"-m", "read", "--exit-char", "57343"},
       2,  // 0xDFFF, the last surrogate
       "qor-uploader: error: argument --exit-char: not a character code: '57343'"},
      {{"-m", "read", "--menu-char", "55296"},
       2,  // 0xD800, a surrogate
       "qor-uploader: error: argument --menu-char: not a character code: '55296'"},
      {{"-m", "read", "--exit-char", "ctrl-x"},
       2,
       "qor-uploader: error: argument --exit-char: invalid integer value: 'ctrl-x'"},
      {{"-m", "read", "--version=1"},
       2,
       "qor-uploader: error: argument --version: ignored explicit argument '1'"},
      // Its prefixes are no abbreviations of it.
      {{"-m", "read", "--vers"}, 2, "qor-uploader: error: unrecognized option: --vers"},
      {{"-m", "read", "--bogus", "--version"},
       2,
       "qor-uploader: error: unrecognized option: --bogus"},
      {{"-m", "read", "--flash=yes"},
       2,
       "qor-uploader: error: argument -k/--flash: ignored explicit argument 'yes'"},
      {{"-m", "read", "--wa", "3"}, 2, "qor-uploader: error: unrecognized option: --wa"},
      {{"-m", "read", "--lis"}, 2, "qor-uploader: error: unrecognized option: --lis"},
      {{"-m", "read", "--out", "b.bin"}, 2, "qor-uploader: error: unrecognized option: --out"},
      {{"-m", "write", "--verif"}, 2, "qor-uploader: error: unrecognized option: --verif"},
      {{"-m", "read", "-o"}, 2, "qor-uploader: error: argument -o/--output: expected one argument"},
      {{"-m", "read", "--wait"},
       2,
       "qor-uploader: error: argument --wait: expected one argument"},
      {{"-m", "read", "--wait", "soon"},
       2,
       "qor-uploader: error: argument --wait: not a number of seconds: 'soon'"},
      {{"-m", "read", "--wait", "-1"},
       2,
       "qor-uploader: error: argument --wait: not a number of seconds: '-1'"},
      {{"-m", "read", "--wait", "1000001"},
       2,
       "qor-uploader: error: argument --wait: more than 1000000 seconds: '1000001'"},
      {{"-m", "read", "--config", ""},
       2,
       "qor-uploader: error: argument --config: the file name is empty"},
      {{"-m", "read", "--fas"}, 2, "qor-uploader: error: unrecognized option: --fas"},
      {{"-m", "read", "--reply", "30"}, 2, "qor-uploader: error: unrecognized option: --reply"},
      {{"-m", "read", "--fast=1"},
       2,
       "qor-uploader: error: argument --fast: ignored explicit argument '1'"},
      {{"-m", "read", "--reply-gap", "0"},
       2,
       "qor-uploader: error: argument --reply-gap: not from 1 to 800 milliseconds: '0'"},
      {{"-m", "read", "--reply-gap", "801"},
       2,
       "qor-uploader: error: argument --reply-gap: not from 1 to 800 milliseconds: '801'"},
      {{"-m", "read", "--reply-gap", "2.5"},
       2,
       "qor-uploader: error: argument --reply-gap: invalid integer value: '2.5'"},
      {{"-m", "read", "--reply-gap"},
       2,
       "qor-uploader: error: argument --reply-gap: expected one argument"},
      {{"--list=yes"}, 2, "qor-uploader: error: argument --list: ignored explicit argument 'yes'"},
      {{"--list", "--bogus"}, 2, "qor-uploader: error: unrecognized option: --bogus"},
      // The post-parse checks, in their order.
      // "thesame" is the message as scripts have always seen it: kept as it is.
      {{"-m", "read", "--exit-char", "20"},
       2,
       "qor-uploader: error: --exit-char can not be thesame as --menu-char"},
      {{"-m", "read", "--menu-char", "29"},
       2,
       "qor-uploader: error: --exit-char can not be thesame as --menu-char"},
      {{"-m", "read", "-f", "help", "--exit-char", "20"},
       2,
       "qor-uploader: error: --exit-char can not be thesame as --menu-char"},
      {{"-m", "read", "--exit-char", "127"},
       2,
       "qor-uploader: error: --exit-char 127 can never be typed: the console delivers the DEL key "
       "as 8"},
      {{"-m", "read", "--menu-char", "13"},
       2,
       "qor-uploader: error: --menu-char 13 can never be typed: the console delivers Enter as 10"},
      {{"-f", "help"}, 2, "qor-uploader: error: the following argument is required: -m/--mode"},
      // --attach leaves the bootloader alone, so nothing that talks to it.
      {{"--attach", "-m", "clear"}, 2, ATTACH_ALONE},
      {{"--attach", "program.bin"}, 2, ATTACH_ALONE},
      {{"--attach", "-x"}, 2, ATTACH_ALONE},
      {{"--attach", "-s"}, 2, ATTACH_ALONE},
      {{"--attach", "--hex-string", "55"}, 2, ATTACH_ALONE},
      {{"-m", "read", "--att"}, 2, "qor-uploader: error: unrecognized option: --att"},
      {{"-m", "read", "--timestamp"}, 2, "qor-uploader: error: unrecognized option: --timestamp"},
      {{"-m", "read", "--lo", "f"}, 2, "qor-uploader: error: unrecognized option: --lo"},
      {{"-m", "read", "--recon"}, 2, "qor-uploader: error: unrecognized option: --recon"},
      // Under --strict, what the command line lacks for the mode, and an
      // address that is none, before any port is opened.
      {{"--strict", "-m", "read", "-l", "16"},
       2,
       "qor-uploader: error: you must provide the address and the length with which to read "
       "from"},
      {{"--strict", "-m", "read", "-a", "001000"},
       2,
       "qor-uploader: error: you must provide the address and the length with which to read "
       "from"},
      {{"--strict", "-m", "read", "-k"},
       2,
       "qor-uploader: error: you must provide the length of data to read"},
      {{"--strict", "-m", "check", "-a", "000000"},
       2,
       "qor-uploader: error: you must provide the address and the length with which to read "
       "from"},
      {{"--strict", "-m", "read", "-a", "10zz00", "-l", "16"},
       2,
       "qor-uploader: error: argument -a/--address: Invalid value. The address must be 6 "
       "hexadecimal characters in the form BBAAAA"},
      {{"--strict", "-m", "write"},
       2,
       "qor-uploader: error: you must provide the path for the .bin file if you want to write "
       "data to board"},
      {{"--strict", "-m", "execute"},
       2,
       "qor-uploader: error: you must provide the address where the code will be executed from "
       "in memory or -k for flash"},
      {{"--strict", "-m", "raw"},
       2,
       "qor-uploader: error: you must provide the hex string e.g 55 aa 00 20 ...."},
  };
  // Without --strict the rows about a missing address, length or file would get through this
  // check, as "-m read" does in the defaults test. Each of them has to keep its --strict.
  for (const Refused& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    Outcome o = run_parse(c.args);
    // Ends the whole test at the first row that is accepted, since such a row has no status or
    // message to compare.
    ASSERT_FALSE(o.options);
    EXPECT_EQ(o.status, c.status);
    // Usage errors leave standard output empty, so a script that pipes it on does not get the
    // usage text as data.
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(o.err.starts_with("usage: qor-uploader [-h] ")) << o.err;
    // Only the end is compared, as the usage text comes first. The line break in front keeps the
    // message from matching as the tail of a longer line.
    EXPECT_TRUE(o.err.ends_with("\n" + c.message + "\n")) << o.err;
    // The rows with "-f help" must stop at their usage error, without the listing printed ahead of
    // it.
    EXPECT_EQ(o.err.find("Available filters"), std::string::npos);
  }
}

TEST(Options, FilterHelpListsFiltersAndEndsWithStatusOne) {
  // "help" counts wherever it stands among the filters, first or last. The first list names its
  // type because the loop deduces the element type from it, and bare braces have none.
  for (std::vector<std::string> args : {std::vector<std::string>{"-m", "read", "-f", "help"},
                                        {"-m", "write", "-f", "default", "-f", "help"},
                                        {"-f", "help", "-f", "default", "-m", "read"}}) {
    Outcome o = run_parse(args);
    EXPECT_FALSE(o.options);
    // Although the user asked for the listing, it ends with 1 and goes to standard error, unlike
    // the help, which ends with 0 on standard output.
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    // The expected text comes from the printing function itself, so a new filter needs no change
    // here. The exact comparison also shows that no usage text or error line surrounds the
    // listing.
    std::ostringstream listing;
    print_filter_listing(listing);
    EXPECT_EQ(o.err, listing.str());
  }
}

TEST(Options, HelpGoesToStandardOutputWithStatusZero) {
  // Help wins over a missing -m and over faults after it.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-h"}, {"--help"}, {"--hel"}, {"-vh"}, {"-h", "--bogus"}}) {
    // --hel works as an abbreviation of --help, which --version does not allow. In -vh the help is
    // found inside a group of letters.
    Outcome o = run_parse(args);
    EXPECT_FALSE(o.options);
    EXPECT_EQ(o.status, 0);
    // The usage text goes to standard output when it was asked for and to standard error when it
    // comes with a fault.
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(o.out.starts_with("usage: qor-uploader [-h] ")) << o.out;
  }
  const std::string help = run_parse({"-h"}).out;
  // Notes a missing piece and carries on, so one run of the test reports every piece that is
  // lacking.
  auto has = [&](const std::string& text) {
    EXPECT_NE(help.find(text), std::string::npos) << "missing: " << text;
  };
  has("\nUpload file to board or execute some other command\n");
  // Descriptions start in column 24. "-b, --baudrate BAUDRATE" with its indent is 25 characters
  // long, so its description moves to the next line, while the 19 characters of "-s, --sync
  // [SYNC]" leave room on the same one.
  has("  -b, --baudrate BAUDRATE\n                        set baud rate, default: 115200\n");
  // The space before the line break belongs to the text, and the search fails if it is trimmed.
  has("  -s, --sync [SYNC]     Manually sync the device by giving a delay to press the reset "
      "button \n");
  has("set the encoding for the serial port (e.g. hexlify, Latin1, UTF-8), default: UTF-8 - "
      "Terminal Mode configuration option\n");
  has("Unicode of special character that is used to exit the application, default: 29 - ");
  has("(menu), default: 20 - Terminal Mode configuration option\n");
  has("  --list                list the serial ports with their USB details and exit\n");
  has("  --wait SECONDS        wait up to SECONDS for the serial port to appear and open\n");
  has("  --fast                end each reply as soon as it is complete instead of after 0.8 s "
      "of silence\n");
  has("  --reply-gap MS        the silence in milliseconds (1 to 800) that ends a reply of "
      "unknown length; implies --fast, default: 25\n");
  has("  --verify              in write mode, read back what was written and compare it with "
      "the file before executing\n");
  has("  -o, --output FILE     in read mode, save the bytes read to FILE");
  // One entry stands for every option a settings file turns on, turned off.
  has("  --show-config         print the settings the run would use, each with where it comes "
      "from, and exit\n  --no-FLAG             turn off an option without a value that a "
      "settings file turns on (--no-fast for --fast, and so on; only in full)\n");
  // Written from the operations' table.
  has("  -m, --mode MODE       set the mode of operation (read, write, clear, check, execute and "
      "raw)\n");
  // Looks for a placeholder that was never filled in: defaults must appear as values, as in
  // "default: 115200".
  EXPECT_EQ(help.find("%(default)s"), std::string::npos);
  // The last nine options form the terminal settings group.
  auto group = help.find("\nterminal settings:\n");
  // Has to hold before the comparisons. If the heading were missing, group would be npos, the
  // largest value there is, and the check on --verbose would pass for the wrong reason.
  ASSERT_NE(group, std::string::npos);
  EXPECT_LT(help.find("  -v, --verbose"), group);
  // The two spaces in front tie each search to the start of an option's own entry, since a bare
  // name might also be found in the usage text at the top.
  for (const char* option :
       {"  -t, --terminal", "  -q, --quiet", "  --raw", "  --encoding CODEC", "  -e, --echo",
        "  -f, --filter NAME", "  --eol", "  --exit-char NUM", "  --menu-char NUM"})
    EXPECT_GT(help.find(option), group) << option;
  // The ending is compared to the byte, tabs and empty lines included, so tidying the white space
  // there fails this test.
  EXPECT_TRUE(
      help.ends_with("\n\nExample: qor-uploader -d /dev/ttyUSB0 -x 1000 filename.bin\n\n\t\t\n"));
}

TEST(Options, VersionGoesToStandardOutputWithStatusZero) {
  // Like the help, it wins over a missing -m and over faults after it.
  for (std::vector<std::string> args : {std::vector<std::string>{"--version"},
                                        {"-m", "read", "--version"},
                                        {"-v", "--version"},
                                        {"--version", "--bogus"},
                                        {"--version", "-h"}}) {
    // "--version" with "--bogus" behind it shows that nothing after the option is judged any more,
    // and the row with -v that options before it do no harm.
    Outcome o = run_parse(args);
    EXPECT_FALSE(o.options);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    // Built from QOR_VERSION and not from a literal number, so a new version needs no change here.
    // The comparison is exact, so nothing else may be printed.
    EXPECT_EQ(o.out, std::string("qor-uploader ") + QOR_VERSION + "\n");
  }
  // Of the two, the one that comes first wins: here the help, and in the last row above the
  // version.
  EXPECT_TRUE(run_parse({"-h", "--version"}).out.starts_with("usage: "));
  const std::string help = run_parse({"-h"}).out;
  // Long enough to fix the place of [--version] directly after [-h] in the usage line.
  EXPECT_TRUE(help.starts_with("usage: qor-uploader [-h] [--version] [-b BAUDRATE]")) << help;
  EXPECT_NE(help.find("\n  --version             show program's version number and exit\n"),
            std::string::npos)
      << help;
}

}  // namespace
}  // namespace qor
