// The settings files, read in-process from files in a scratch folder: the
// arguments they put before the command line's, and each fault's one line.
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "cli/run.h"
#include "support/fake_env.h"
#include "support/temp_folder.h"
#include "support/uploader_texts.h"

namespace qor {
namespace {

using Args = std::vector<std::string>;
using testing::FakeEnv;

// One run: the text of both files, the command line, and the words expected from them in order. An
// empty text means that the file does not exist, not that it is empty.
struct Layering {
  const char* name;
  std::string user, project;
  Args command_line;
  Args expected;
};

// A text for the user's file that must be refused. The message is appended to the file's path and
// compared whole, so it starts with the colon before the line number.
struct Fault {
  const char* name;
  std::string text;
  Args command_line;
  std::string message;  // after "user.toml" and its folder
};

// Gives every test a scratch folder of its own with a user file at user.toml and a run that starts
// in project/sub. No file exists until a test writes one, so a test that calls only user() has no
// project file to reckon with.
struct SettingsTest : ::testing::Test {
  TempFolder folder{"qor-settings-"};
  // Built from folder.path, so it has to stay declared after folder: members are initialised in
  // the order of their declaration.
  SettingsPlaces places{folder.path / "user.toml", folder.path / "project" / "sub"};

  // Makes project on the way to project/sub, so project() has a folder to write in.
  SettingsTest() { std::filesystem::create_directories(places.start_folder); }
  // The loops over cases call this again and again without removing the file, so each text has to
  // replace the one before it whole.
  void user(const std::string& text) { write_whole(places.user_file, text); }
  // Each case's files, alone, give the run these arguments.
  void expect_layered(const std::vector<Layering>& cases) {
    for (const Layering& c : cases) {
      SCOPED_TRACE(c.name);
      // Both files go before each case, as an empty text writes nothing: without this, a case with
      // no project file would still read the one left by the case before. Removing a file that is
      // not there is no error.
      std::filesystem::remove(places.user_file);
      std::filesystem::remove(folder.path / "project" / "qor-uploader.toml");
      if (!c.user.empty()) user(c.user);
      if (!c.project.empty()) project(c.project);
      // The expected words are those taken from the files followed by the command line's own,
      // unchanged, so both the values and their order are compared.
      EXPECT_EQ(resolve(c.command_line), c.expected);
    }
  }
  // Each case's user file ends the run with a usage error naming the file,
  // its line and the fault.
  void expect_faults(const std::vector<Fault>& cases) {
    for (const Fault& c : cases) {
      SCOPED_TRACE(c.name);
      user(c.text);
      try {
        resolve(c.command_line);
        // Reached only when resolve() returned instead of throwing. It records the failure without
        // leaving the loop, so the remaining cases still run.
        ADD_FAILURE() << "no error";
      } catch (const RunError& error) {
        EXPECT_EQ(error.what(), places.user_file.string() + c.message);
        EXPECT_EQ(error.status(), 2);
        EXPECT_EQ(error.stream(), MessageStream::error);
      }
    }
  }
  // Writes one level above the start folder, so a run in project/sub finds the file only by
  // looking in the parent folder too.
  void project(const std::string& text) {
    write_whole(folder.path / "project" / "qor-uploader.toml", text);
  }
  // The path with its folders, as messages name a project file found above the start folder. One
  // found in the start folder itself is named by its bare file name, as
  // WhatIsNoSettingsFileIsRefusedWithItsName expects.
  std::string project_name() const {
    return (folder.path / "project" / "qor-uploader.toml").string();
  }
  // Goes the way of a run up to its final word list: parse the command line, then put the files'
  // settings before it. A refused file leaves here as a RunError, which the callers catch to check
  // its text and status.
  Args resolve(const Args& args) {
    return resolve_settings(read_command_line(args), places).words();
  }
};

TEST_F(SettingsTest, FilesPutTheirArgumentsBeforeTheCommandLine) {
  // A stronger layer replaces a value but not its place: with baudrate 9600 in the defaults, 19200
  // in profile a and 38400 in profile b, the one --baudrate=38400 still stands before the --eol=CR
  // of profile a. An option given on the command line drops the files' values altogether, even
  // when abbreviated: --bau 300 removes the baudrate of 9600. The --help case holds text that is
  // not TOML, so it passes only if the file is not read.
  const std::vector<Layering> cases{
      {"no file", "", "", {"-m", "identify"}, {"-m", "identify"}},
      {"defaults",
       "[defaults]\nbaudrate = 230400\nfast = true\neol = \"LF\"\n",
       "",
       {"-m", "identify"},
       {"--baudrate=230400", "--fast", "--eol=LF", "-m", "identify"}},
      {"false leaves a flag off",
       "[defaults]\nfast = false\nverbose = 2\n",
       "",
       {},
       {"--verbose", "--verbose"}},
      {"arrays give one argument each",
       "[defaults]\nfilter = [\"colorize\", \"debug\"]\ndevice = \"/dev/a\"\n",
       "",
       {},
       {"--filter=colorize", "--filter=debug", "--device=/dev/a"}},
      {"the project over the user",
       "[defaults]\nbaudrate = 9600\nmode = \"none\"\n",
       "[defaults]\nbaudrate = 57600\n",
       {},
       {"--baudrate=57600", "--mode=none"}},
      {"a profile over the defaults, the later profile over the earlier",
       "[defaults]\nbaudrate = 9600\n[profile.a]\nbaudrate = 19200\neol = \"CR\"\n"
       "[profile.b]\nbaudrate = 38400\n",
       "",
       {"--profile", "a", "--profile", "b"},
       {"--baudrate=38400", "--eol=CR", "--profile", "a", "--profile", "b"}},
      {"a user's profile over the project's defaults",
       "[profile.lab]\ndevice = [\"socket://127.0.0.1:4000\", \"socket://127.0.0.1:4001\"]\n",
       "[defaults]\ndevice = [\"/dev/ttyUSB0\"]\nsync = true\n",
       {"--profile=lab"},
       {"--device=socket://127.0.0.1:4000", "--device=socket://127.0.0.1:4001", "--sync",
        "--profile=lab"}},
      {"the command line replaces a repeatable option whole",
       "[defaults]\nfilter = [\"colorize\", \"debug\"]\nbaudrate = 9600\n",
       "",
       {"-f", "time", "--bau", "300"},
       {"-f", "time", "--bau", "300"}},
      {"--config reads that file alone",
       "[defaults]\nbaudrate = 9600\n",
       "[defaults]\nbaudrate = 57600\n",
       {"--no-config"},
       {"--no-config"}},
      {"--help reads no file", "[defaults]\nbaudrate = x\n", "", {"-h"}, {"-h"}},
  };
  expect_layered(cases);
}

TEST_F(SettingsTest, ConfigReadsTheNamedFileAlone) {
  // If this file were read as well, --baudrate=9600 would show up among the words.
  user("[defaults]\nbaudrate = 9600\n");
  const std::string named = (folder.path / "named.toml").string();
  write_whole(named, "[defaults]\nlength = 16\n");
  EXPECT_EQ(resolve({"--config", named}), (Args{"--length=16", "--config", named}));
}

TEST_F(SettingsTest, EachFaultNamesTheFileAndLine) {
  const std::vector<Fault> cases{
      {"a value the option refuses",
       "[defaults]\n\nbaudrate = 0\n",
       {},
       ":3: argument -b/--baudrate: not a baud rate the line can take: '0'"},
      {"a choice the option refuses",
       "[profile.x]\neol = \"NL\"\n",
       {},
       ":2: argument --eol: invalid choice: 'NL' (choose from 'CR', 'LF', 'CRLF')"},
      {"an array element the option refuses",
       "[defaults]\nexpect = [\"ok\",\n  \"(\"]\n",
       {},
       ":3: argument --expect: not a regular expression: '(' (Unmatched marking parenthesis ( or "
       "\\(.  The error occurred "
       "while parsing the regular expression: '(>>>HERE>>>'.)"},
      {"a pattern that calls a group",
       "[defaults]\nfail = [\"(a)\",\n  \"(a)(?1)\"]\n",
       {},
       ":3: argument --fail: a pattern may not call itself or a group: '(?1)'"},
      // What the run checks of the command line only when it needs it, a
      // file's value is checked when the file is read.
      {"a misspelt filter",
       "[defaults]\nfilter = [\"colorize\", \"colourize\"]\n",
       {},
       ":2: argument -f/--filter: unknown filter: 'colourize' (-f help lists the filters)"},
      {"a misspelt encoding",
       "[defaults]\nencoding = \"UTF-9\"\n",
       {},
       ":2: argument --encoding: unknown encoding: 'UTF-9'"},
      {"a bad address",
       "[defaults]\naddress = \"12345\"\n",
       {},
       ":2: argument -a/--address: not an address: '12345' (6 hexadecimal characters in the "
       "form BBAAAA)"},
      {"a mode that is no mode",
       "[profile.x]\n\nmode = \"wirte\"\n",
       {},
       ":3: argument -m/--mode: invalid choice: 'wirte' (choose from 'read', 'write', "
       "'clear', 'check', 'execute', 'raw', 'none')"},
      {"an unknown key", "[defaults]\nbaudrat = 1\n", {}, ":2: unknown setting 'baudrat'"},
      {"a prefix is no key", "[defaults]\nbaud = 1\n", {}, ":2: unknown setting 'baud'"},
      {"a string for an integer",
       "[defaults]\nbaudrate = \"230400\"\n",
       {},
       ":2: 'baudrate' takes an integer, not a string"},
      {"a string for a flag",
       "[defaults]\nfast = \"yes\"\n",
       {},
       ":2: 'fast' takes true or false, not a string"},
      {"an integer in an array",
       "[defaults]\nfilter = [\"colorize\",\n 3]\n",
       {},
       ":3: 'filter' takes a string or an array of strings, not an integer"},
      {"an array for a single value",
       "[defaults]\nmode = [\"read\"]\n",
       {},
       ":2: 'mode' takes a string, not an array"},
      {"a key of the command line only",
       "[defaults]\nlist = true\n",
       {},
       ":2: 'list' can only be given on the command line, not in a settings file"},
      {"--profile is no key",
       "[defaults]\nprofile = \"lab\"\n",
       {},
       ":2: 'profile' can only be given on the command line, not in a settings file"},
      {"the file name is no key",
       "[profile.a]\nfilename = \"x.bin\"\n",
       {},
       ":2: 'filename' can only be given on the command line, not in a settings file"},
      {"a key outside the sections",
       "baudrate = 9600\n",
       {},
       ":1: 'baudrate' is outside the sections: put it under [defaults] or [profile.NAME]"},
      {"an unknown section",
       "[default]\nbaudrate = 9600\n",
       {},
       ":1: unknown section 'default': a settings file has [defaults] and [profile.NAME]"},
      {"an array of tables for the defaults",
       "[[defaults]]\nfast = true\n",
       {},
       ":1: [[defaults]] is an array of tables, where a table is expected: write [defaults]"},
      {"an array of tables for a profile",
       "[[profile.lab]]\nfast = true\n",
       {},
       ":1: [[profile.lab]] is an array of tables, where a table is expected: write "
       "[profile.lab]"},
      // A number is quoted as the file writes it.
      {"seconds beyond the limit",
       "[defaults]\nwait = 1e15\n",
       {},
       ":2: argument --wait: more than 1000000 seconds: '1e15'"},
      {"a hexadecimal baud rate",
       "[defaults]\nbaudrate = 0x0\n",
       {},
       ":2: argument -b/--baudrate: not a baud rate the line can take: '0x0'"},
      {"a count with underscores",
       "[defaults]\nverbose = 1_000\n",
       {},
       ":2: argument -v/--verbose: not from 0 to 100: '1_000'"},
      {"a verbose count beyond reason",
       "[defaults]\nverbose = 1000\n",
       {},
       ":2: argument -v/--verbose: not from 0 to 100: '1000'"},
      {"no TOML",
       "[defaults]\nbaudrate = \n",
       {},
       ":2: Error while parsing key-value pair: expected value, saw '\\n'"},
      // The message stays on one line, whatever the file's text quoted in it.
      {"a word cut short",
       "[defaults]\nfast = tru\n",
       {},
       ":2: Error while parsing boolean: expected 'true', saw 'tru\\n'"},
      {"a line end in a refused value",
       "[defaults]\neol = \"C\\nR\"\n",
       {},
       ":2: argument --eol: invalid choice: 'C\\nR' (choose from 'CR', 'LF', 'CRLF')"},
  };
  // Messages are compared to the letter, including the parser's wording for broken TOML and for a
  // bad regular expression, so a change in that wording fails these cases even if the file is
  // still refused.
  expect_faults(cases);
}

// What is found where a settings file is looked for, or is named, and is no
// settings file ends the run with its name; a folder or a huge file is not
// read as an empty one nor passed over for the next place.
TEST_F(SettingsTest, WhatIsNoSettingsFileIsRefusedWithItsName) {
  const std::filesystem::path named = folder.path / "named";
  // The start folder is searched before its parent, so whatever lies here comes ahead of the file
  // that project() writes.
  const std::filesystem::path in_start = places.start_folder / "qor-uploader.toml";
  struct Case {
    const char* name;
    // Puts the case's obstacle in place. It runs inside the loop, after the clean-up, and not when
    // the table is built, since the cases share the same paths.
    std::function<void()> arrange;
    Args command_line;
    std::string message;
  };
  // The size case is valid TOML, a header and one long comment, so only its size can be the fault:
  // 11 bytes for the header line plus 1048576 for the comment is 11 bytes over 1 MiB.
  const std::vector<Case> cases{
      {"--config names a folder",
       [&] { std::filesystem::create_directory(named); },
       {"--config", named.string()},
       named.string() + ": cannot be read: it is a folder"},
      {"the user's file is a folder",
       [&] { std::filesystem::create_directory(places.user_file); },
       {},
       places.user_file.string() + ": cannot be read: it is a folder"},
      {"a folder in the start folder, a file in its parent",
       [&] {
         std::filesystem::create_directory(in_start);
         // A good file one step up: if the folder in the start folder were passed over, this one
         // would be read and the case would end with no error. It stays for the next case, which
         // does not read it because it names its file with --config.
         project("[defaults]\nbaudrate = 9600\n");
       },
       {},
       "qor-uploader.toml: cannot be read: it is a folder"},
      {"a file larger than 1 MiB",
       [&] { write_whole(named, "[defaults]\n" + std::string(1 << 20, '#')); },
       {"--config", named.string()},
       named.string() + ": cannot be read: it is larger than 1 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case makes a folder at the path where the last one writes a file, so the path must
    // be cleared in between. remove_all takes files, folders with their content, and paths that do
    // not exist.
    for (const auto& path : {named, places.user_file, in_start}) std::filesystem::remove_all(path);
    c.arrange();
    try {
      resolve(c.command_line);
      ADD_FAILURE() << "no error";
    } catch (const RunError& error) {
      EXPECT_EQ(error.what(), c.message);
      EXPECT_EQ(error.status(), 2);
    }
  }
}

TEST_F(SettingsTest, UnknownProfileNamesTheFilesRead) {
  user("[profile.bench]\nfast = true\n");
  project("[profile.lab]\nfast = true\n");
  try {
    // The profile lab is only in the project's file and that is enough; labs is in neither, so it
    // alone is reported, with both files listed, the user's first.
    resolve({"--profile", "lab", "--profile", "labs"});
    ADD_FAILURE() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.what(), "argument --profile: no profile 'labs': none in " +
                                places.user_file.string() + ", " + project_name());
    EXPECT_EQ(error.status(), 2);
  }
}

TEST_F(SettingsTest, ShowConfigTellsWhereEachSettingComesFrom) {
  user("[defaults]\nbaudrate = 230400\n\n[profile.lab]\nfilter = [\"colorize\"]\n");
  FakeEnv env;
  env.places = places;
  const Args args{"--show-config", "--profile", "lab", "-e", "-d", "/dev/a", "-d", "/dev/b"};
  EXPECT_EQ(run_uploader(args, env), 0);
  const std::string out = env.output.str();
  // Only the user's file is listed, as this test writes no project file.
  EXPECT_NE(out.find("# files read: " + places.user_file.string() + "\n# profiles: lab\n"),
            std::string::npos);
  // The spaces are part of the match: values are padded so that their origins line up in one
  // column. An option with neither a value nor a default is shown as a comment marked as not set.
  for (const std::string& line : std::vector<std::string>{
           "baudrate = 230400                        # " + places.user_file.string() + ":2\n",
           "device = [\"/dev/a\", \"/dev/b\"]            # command line\n",
           "echo = true                              # command line\n",
           "filter = [\"colorize\"]                    # " + places.user_file.string() + ":5\n",
           "eol = \"CRLF\"                             # default\n",
           std::string("# address (not set)                      # default\n"),
       })
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  EXPECT_EQ(env.events, std::vector<std::string>{});  // no port made
}

// A file serves every run: a setting bound to a mode is left out of a run of
// another, and what a file turns on the command line turns off (--no-NAME).
TEST_F(SettingsTest, WhatDoesNotFitTheRunIsLeftOutAndTheCommandLineTurnsOff) {
  // A setting that does not fit is dropped in silence here, while the same option on the command
  // line is an error, as ShowConfigRefusesWhatTheRunRefuses checks for --verify with -m read. The
  // --no-NAME words stay in the result. --no-fast must drop reply-gap too, because reply-gap
  // implies fast and would turn it on again; the same holds for --no-terminal and expect.
  const std::vector<Layering> cases{
      {"verify in a read", "", "[defaults]\nverify = true\n", {"-m", "read"}, {"-m", "read"}},
      {"verify in a clear", "", "[defaults]\nverify = true\n", {"-m", "clear"}, {"-m", "clear"}},
      {"verify in a write",
       "",
       "[defaults]\nverify = true\n",
       {"-m", "write"},
       {"--verify", "-m", "write"}},
      {"output in a write",
       "[defaults]\noutput = \"a.bin\"\n",
       "",
       {"-m", "write"},
       {"-m", "write"}},
      {"watch without the terminal",
       "[defaults]\nwatch = true\n",
       "",
       {"-m", "write", "a.bin"},
       {"-m", "write", "a.bin"}},
      {"the mode and verify with --attach",
       "",
       "[defaults]\nmode = \"write\"\nverify = true\nexecute = true\nfast = true\n",
       {"--attach"},
       {"--fast", "--attach"}},
      {"a file's attach with -m on the command line",
       "[defaults]\nattach = true\n",
       "",
       {"-m", "read"},
       {"-m", "read"}},
      {"a flag turned off",
       "[defaults]\nverify = true\nfast = true\nverbose = 2\nsync = true\n",
       "",
       {"-m", "write", "--no-verify", "--no-verbose", "--no-sync"},
       {"--fast", "-m", "write", "--no-verify", "--no-verbose", "--no-sync"}},
      {"--no-fast takes the reply gap too",
       "[defaults]\nreply-gap = 5\nbaudrate = 9600\n",
       "",
       {"--no-fast"},
       {"--baudrate=9600", "--no-fast"}},
      {"--no-terminal takes the script too",
       "[defaults]\nterminal = true\nexpect = \"ok\"\n",
       "",
       {"--no-terminal"},
       {"--no-terminal"}},
  };
  expect_layered(cases);
}

// A user file, the words that follow --show-config, and lines that must each appear somewhere in
// the output; the rest of the output is not compared.
struct Shown {
  const char* name;
  std::string file;
  Args command_line;
  std::vector<std::string> lines;  // "user.toml" stands for the file's name
};

// --show-config shows what the run does: the values other options imply,
// what is left out and why, the command line's --no-NAME.
TEST_F(SettingsTest, ShowConfigShowsTheEffectiveValues) {
  // A setting that was left out still shows in the output, with its file, line and reason after
  // the value that holds instead. Of the options turned off, fast becomes false and verbose falls
  // from 2 to 0, but sync, which can also carry a value, becomes not set.
  const std::vector<Shown> cases{
      {"the reply gap implies --fast",
       "[defaults]\nreply-gap = 5\n",
       {},
       {"fast = true                              # implied by reply-gap\n"}},
      {"a script implies the terminal",
       "[defaults]\nexpect = \"ok\"\n",
       {},
       {"terminal = true                          # implied by expect\n"}},
      {"a setting left out",
       "[defaults]\nverify = true\n",
       {"-m", "read"},
       {"verify = false                           # default; left out: user.toml:2 sets verify = "
        "true, but it needs mode write (-m write)\n"}},
      {"flags turned off",
       "[defaults]\nfast = true\nverbose = 2\nsync = true\n",
       {"--no-fast", "--no-verbose", "--no-sync"},
       {"fast = false                             # command line\n",
        "verbose = 0                              # command line\n",
        "# sync (not set)                         # command line\n"}},
  };
  for (const Shown& c : cases) {
    SCOPED_TRACE(c.name);
    user(c.file);
    FakeEnv env;
    env.places = places;
    Args args{"--show-config"};
    args.insert(args.end(), c.command_line.begin(), c.command_line.end());
    EXPECT_EQ(run_uploader(args, env), 0) << env.error.str();
    // A copy, since the placeholder in it is replaced below.
    for (std::string line : c.lines) {
      // The scratch folder's path is known only at run time, so the table holds the 9 characters
      // of user.toml and the full path takes their place here.
      if (auto at = line.find("user.toml"); at != std::string::npos)
        line.replace(at, 9, places.user_file.string());
      EXPECT_NE(env.output.str().find(line), std::string::npos) << line << env.output.str();
    }
  }
}

// What the run refuses, --show-config refuses too, and --no-NAME is known
// in full only, without a value, for an option a file can turn on.
TEST_F(SettingsTest, ShowConfigRefusesWhatTheRunRefuses) {
  const std::string named = (folder.path / "named.toml").string();
  // A file without faults, so the first case can be refused only for giving --config together with
  // --no-config.
  write_whole(named, "[defaults]\nfast = true\n");
  struct Refusal {
    Args args;
    std::string message;
  };
  // A prefix such as --bau is accepted for an ordinary option, but --no-fas is not taken for
  // --no-fast. --no-baudrate is unknown because baudrate is no flag, and --no-list because list
  // cannot be set in a file, so there is nothing to turn off.
  for (const Refusal& c : std::vector<Refusal>{
           {{"--show-config", "--config", named, "--no-config"},
            "--config and --no-config can not be used together"},
           {{"--show-config", "-m", "read", "--verify"},
            "--verify reads back a write: it needs mode write (-m write)"},
           {{"--show-config", "--no-fas"}, "unrecognized option: --no-fas"},
           {{"--show-config", "--no-fast=1"}, "argument --no-fast: ignored explicit argument '1'"},
           {{"--show-config", "--no-baudrate"}, "unrecognized option: --no-baudrate"},
           {{"--show-config", "--no-list"}, "unrecognized option: --no-list"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    FakeEnv env;
    env.places = places;
    EXPECT_EQ(run_uploader(c.args, env), 2);
    // Only the end is compared, so anything written ahead of the error line does not matter.
    EXPECT_TRUE(env.error.str().ends_with("qor-uploader: error: " + c.message + "\n"))
        << env.error.str();
  }
}

// The dialogue of a file keeps its order: expect, send, expect.
TEST_F(SettingsTest, AScriptIsTheDialogueInItsOrder) {
  // The backslashes are halved twice: the four in this literal are two in the file, which TOML
  // reads as one. The word expected below is therefore root followed by a backslash and the letter
  // r, not by a carriage return.
  const std::string dialogue =
      "[defaults]\nscript = [ {expect = \"login:\"}, {send = \"root\\\\r\"},\n"
      "  {expect = \"# \"} ]\n";
  // Grouping the words by option would give both --expect before the --send and change the
  // dialogue. A single --send on the command line drops all three steps, not just the file's send.
  const std::vector<Layering> cases{
      {"in order", dialogue, "", {}, {"--expect=login:", "--send=root\\r", "--expect=# "}},
      {"the command line's script replaces it", dialogue, "", {"--send", "x"}, {"--send", "x"}},
  };
  for (const Layering& c : cases) {
    SCOPED_TRACE(c.name);
    user(c.user);
    EXPECT_EQ(resolve(c.command_line), c.expected);
  }
  FakeEnv env;
  env.places = places;
  // Reads the dialogue that the loop above left in the user's file; both cases write the same
  // text.
  EXPECT_EQ(run_uploader(Args{"--show-config"}, env), 0) << env.error.str();
  // The value is written back as TOML, so the backslash is doubled again. It is wider than the
  // column for values, and a single space then parts it from its origin.
  EXPECT_NE(env.output.str().find("script = [{expect = \"login:\"}, {send = \"root\\\\r\"}, "
                                  "{expect = \"# \"}] # " +
                                  places.user_file.string() + ":2\n"),
            std::string::npos)
      << env.output.str();

  // A step is checked by the option it becomes, so a bad pattern is reported under --expect
  // although the key in the file is script. A step with two keys is refused as a whole rather than
  // split into two.
  const std::vector<Fault> faults{
      {"a step of no kind",
       "[defaults]\nscript = [{expect = \"a\"},\n {wait = \"b\"}]\n",
       {},
       ":3: a step of 'script' is expect or send, not 'wait'"},
      {"a step of two",
       "[defaults]\nscript = [{expect = \"a\", send = \"b\"}]\n",
       {},
       ":2: 'script' takes an array of steps, each {expect = \"REGEX\"} or {send = \"TEXT\"}, "
       "not a table"},
      {"a bare string",
       "[defaults]\nscript = \"login:\"\n",
       {},
       ":2: 'script' takes an array of steps, each {expect = \"REGEX\"} or {send = \"TEXT\"}, "
       "not a string"},
      {"a pattern the option refuses",
       "[defaults]\nscript = [{expect = \"(\"}]\n",
       {},
       ":2: argument --expect: not a regular expression: '(' (Unmatched marking parenthesis ( "
       "or \\(.  The error occurred while parsing the regular expression: '(>>>HERE>>>'.)"},
  };
  expect_faults(faults);
}

// A file at fault that asks for --json gets its result line on standard
// output, as the command line's --json does.
TEST_F(SettingsTest, AFileAtFaultThatAsksForJsonGetsItsResultLine) {
  struct Case {
    const char* name;
    std::string text;
    Args command_line;
    bool json;
  };
  const std::vector<Case> cases{
      {"a value refused", "[defaults]\njson = true\nbaudrate = 0\n", {"-m", "none"}, true},
      {"no TOML", "[defaults]\njson = true\nbaudrate = \n", {"-m", "none"}, true},
      {"in the profile asked for",
       "[profile.ci]\njson = true\n[defaults]\nbaudrate = 0\n",
       {"-m", "none", "--profile", "ci"},
       true},
      {"in a profile not asked for",
       "[profile.ci]\njson = true\n[defaults]\nbaudrate = 0\n",
       {"-m", "none"},
       false},
      {"turned off", "[defaults]\njson = true\nbaudrate = 0\n", {"-m", "none", "--no-json"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    user(c.text);
    FakeEnv env;
    env.places = places;
    EXPECT_EQ(run_uploader(c.command_line, env), 2);
    const std::string out = env.output.str();
    // With JSON the result line must be the very start of the output, so no banner may come before
    // it.
    EXPECT_EQ(out.starts_with("{\"event\":\"result\",\"ok\":false,\"status\":2,"), c.json) << out;
    // Without JSON, standard output holds the banner and nothing else.
    EXPECT_EQ(out == testing::BANNER, !c.json) << out;
  }
}

// sync = true is --sync without a value: the command line's next word is
// its own, not the setting's.
TEST_F(SettingsTest, AFilesOptionTakesNoWordOfTheCommandLine) {
  user("[defaults]\nsync = true\n");
  FakeEnv env;
  env.places = places;
  // hello.bin is the first word on purpose: the file's settings go right before it, so a bare
  // --sync would be followed by it and could take it as its value.
  EXPECT_EQ(run_uploader(Args{"hello.bin", "-m", "write", "--show-config"}, env), 0)
      << env.error.str();
  EXPECT_NE(env.output.str().find("sync = true                              # " +
                                  places.user_file.string() + ":2\n"),
            std::string::npos)
      << env.output.str();
}

// The command line's own fault is what the run reports, not a fault of a
// file, wherever --no-config or --config stands.
TEST_F(SettingsTest, ATypoOfTheCommandLineIsReportedBeforeAnyFile) {
  // Both this file and the named one hold a value that is refused, so a run that read either
  // before checking the command line would report the baud rate instead of --typo.
  user("[defaults]\nbaudrate = 0\n");
  const std::string named = (folder.path / "named.toml").string();
  write_whole(named, "[defaults]\nbaudrate = 0\n");
  // The typo stands before --no-config and --config, so the parser meets it first; the last case
  // has neither and would read the user's file.
  for (const Args& args : {Args{"-m", "none", "--typo", "--no-config"},
                           Args{"-m", "none", "--typo", "--config", named}, Args{"--typo"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    FakeEnv env;
    env.places = places;
    EXPECT_EQ(run_uploader(args, env), 2);
    EXPECT_TRUE(env.error.str().ends_with("qor-uploader: error: unrecognized option: --typo\n"))
        << env.error.str();
  }
}

TEST_F(SettingsTest, FaultOfAFileEndsTheRunAfterTheBanner) {
  user("[defaults]\nbaudrate = 0\n");
  FakeEnv env;
  env.places = places;
  EXPECT_EQ(run_uploader(Args{"-m", "identify"}, env), 2);
  // The files are read after the banner is out, so it is there even though the run ends before
  // doing anything.
  EXPECT_EQ(env.output.str(), testing::BANNER);
  // The whole of standard error is compared: a fault in a file starts with the file's path,
  // without the program name and the word error that come before a fault of the command line.
  EXPECT_EQ(env.error.str(), places.user_file.string() +
                                 ":2: argument -b/--baudrate: not a baud rate the line can "
                                 "take: '0'\n");
}

}  // namespace
}  // namespace qor
