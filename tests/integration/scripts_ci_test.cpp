// The uploader in scripts end to end: --json, --strict and --retries against
// the simulated board, each fault made by the board itself. Every line a
// --json run writes on standard output is checked against the fields the
// manual page (JSON OUTPUT) gives its event; --strict ends each failure with
// its kind's status while the run without it keeps its own; a fault that
// hits twice in a row is passed with two retries and not with one.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "link/hex.h"
#include "support/board_run.h"
#include "support/dumped_bytes.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "support/zbin_builder.h"
#include "support/zbin_file.h"

namespace qor::testing {
namespace {

using Json = nlohmann::ordered_json;
using ::testing::HasSubstr;
using ::testing::Not;

// --- The events as the manual page lists them --------------------------------

enum class Type { text, hex, whole, number, truth, object };

struct Field {
  std::string key;
  Type type;
  bool nullable = false;
  std::vector<Field> fields = {};  // an object's own, in order
};

constexpr bool NULLABLE = true;

// An event's fields after "event" (and "board"), in order; an event with two
// forms has two rows.
struct EventSchema {
  std::string event;
  std::vector<Field> fields;
};

const std::vector<EventSchema> SCHEMA = {
    {"start",
     {{"schema", Type::whole},
      {"version", Type::text},
      {"port", Type::text, NULLABLE},
      {"baudrate", Type::whole},
      {"mode", Type::text, NULLABLE},
      {"file", Type::text, NULLABLE}}},
    {"port",
     {{"path", Type::text},
      {"vid", Type::hex, NULLABLE},
      {"pid", Type::hex, NULLABLE},
      {"manufacturer", Type::text, NULLABLE},
      {"product", Type::text, NULLABLE},
      {"serial", Type::text, NULLABLE},
      {"alias", Type::text, NULLABLE}}},
    {"port",
     {{"path", Type::text},
      {"vid", Type::hex, NULLABLE},
      {"pid", Type::hex, NULLABLE},
      {"manufacturer", Type::text, NULLABLE},
      {"product", Type::text, NULLABLE},
      {"serial", Type::text, NULLABLE},
      {"alias", Type::text, NULLABLE},
      {"usb_path", Type::text},
      {"interface", Type::whole}}},
    {"identify",
     {{"bootloader", Type::text, NULLABLE},
      {"cpu", Type::text, NULLABLE},
      {"board_type", Type::text, NULLABLE},
      {"variant", Type::text, NULLABLE},
      {"raw", Type::hex}}},
    {"record", {{"index", Type::whole}, {"address", Type::whole}, {"length", Type::whole}}},
    {"progress", {{"done", Type::whole}, {"total", Type::whole}}},
    {"retry",
     {{"step", Type::text},
      {"try", Type::whole},
      {"tries", Type::whole},
      {"reset", Type::truth},
      {"reason", Type::text}}},
    {"verify",
     {{"compared", Type::whole},
      {"differing", Type::whole},
      {"missing", Type::whole},
      {"first",
       Type::object,
       NULLABLE,
       {{"address", Type::whole}, {"wrote", Type::hex}, {"read", Type::hex, NULLABLE}}}}},
    {"read",
     {{"memory", Type::text},
      {"address", Type::whole},
      {"length", Type::whole},
      {"received", Type::whole},
      {"short", Type::truth},
      {"hex", Type::hex}}},
    {"read",
     {{"memory", Type::text},
      {"address", Type::whole},
      {"length", Type::whole},
      {"received", Type::whole},
      {"short", Type::truth},
      {"file", Type::text}}},
    {"result", {{"ok", Type::truth}, {"status", Type::whole}, {"seconds", Type::number}}},
    {"result",
     {{"ok", Type::truth},
      {"status", Type::whole},
      {"seconds", Type::number},
      {"error", Type::object, false, {{"kind", Type::text}, {"message", Type::text}}}}},
};

bool is_lower_hex(const std::string& text) {
  return text.size() % 2 == 0 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool has_type(const Json& value, Type type) {
  switch (type) {
    case Type::text:
      return value.is_string();
    case Type::hex:
      return value.is_string() && is_lower_hex(value.get<std::string>());
    case Type::whole:
      return value.is_number_integer();
    case Type::number:
      return value.is_number();
    case Type::truth:
      return value.is_boolean();
    case Type::object:
      return value.is_object();
  }
  return false;
}

std::string keys_of(const Json& object) {
  std::string keys;
  for (auto it = object.begin(); it != object.end(); ++it)
    keys += (keys.empty() ? "" : ",") + it.key();
  return keys;
}

// What in `object` differs from `fields`; empty when nothing does.
std::string mismatch(const Json& object, const std::vector<Field>& fields) {
  std::string documented;
  for (const Field& field : fields) documented += (documented.empty() ? "" : ",") + field.key;
  if (keys_of(object) != documented)
    return fmt::format("fields {}, documented {}", keys_of(object), documented);
  for (const Field& field : fields) {
    const Json& value = object.at(field.key);
    if (value.is_null() && field.nullable) continue;
    if (!has_type(value, field.type)) return fmt::format("{} is {}", field.key, value.dump());
    if (field.type == Type::object)
      if (std::string inner = mismatch(value, field.fields); !inner.empty())
        return field.key + ": " + inner;
  }
  return {};
}

// Why the line is not a documented event; empty when it is. A board's event
// has its name right after "event".
std::string undocumented(const Json& line, bool board_named = false) {
  auto it = line.begin();
  const std::string name = it->get<std::string>();
  ++it;
  if (board_named) {
    if (it == line.end() || it.key() != "board" || !it->is_string())
      return "no board name right after event";
    ++it;
  }
  Json fields = Json::object();
  for (; it != line.end(); ++it) fields[it.key()] = *it;
  std::string why = "no event " + name + " is documented";
  for (const EventSchema& schema : SCHEMA)
    if (schema.event == name)
      if (why = mismatch(fields, schema.fields); why.empty()) return {};
  return why;
}

// A text field of an event, or "" when it has none.
std::string text_of(const Json& object, const std::string& key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The kind a run's result names, or "" for a run that succeeded.
std::string kind_of(const Json& result) {
  return result.contains("error") ? text_of(result["error"], "kind") : std::string();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of a --json run's standard output, each of which must be a JSON
// object with "event" first; a line that is not fails the test.
std::vector<Json> json_lines(const std::string& out) {
  EXPECT_TRUE(out.empty() || out.back() == '\n') << out;
  std::vector<Json> events;
  for (const std::string& line : lines_of(out)) {
    Json parsed = Json::parse(line, nullptr, false);
    const bool event = !parsed.is_discarded() && parsed.is_object() && !parsed.empty() &&
                       parsed.begin().key() == "event" && parsed.begin()->is_string();
    EXPECT_TRUE(event) << "not an event line: " << line;
    if (event) events.push_back(std::move(parsed));
  }
  return events;
}

// The events' names, a run of one name folded into one (the progress).
std::vector<std::string> folded_names(const std::vector<Json>& events) {
  std::vector<std::string> names;
  for (const Json& event : events)
    if (names.empty() || names.back() != text_of(event, "event"))
      names.push_back(text_of(event, "event"));
  return names;
}

std::vector<Json> events_named(const std::vector<Json>& events, const std::string& name) {
  std::vector<Json> named;
  for (const Json& event : events)
    if (text_of(event, "event") == name) named.push_back(event);
  return named;
}

// --- Runs -------------------------------------------------------------------

const std::string MISSING_PORT = "/dev/qor-scripts-missing";

// The programs the runs upload: 16 bytes into memory at 001000 or into the
// flash at its start; and a file that is no valid program. In a case's
// arguments MEMORY, FLASH, BROKEN and SAVED stand for their paths (SAVED: a
// file to save a read in).
struct ScriptsTest : ::testing::Test {
  const Bytes data = counting(16, 0xA0);
  const ZbinFile memory{stream({record(0x001000, data), record(0, {})})};
  const ZbinFile flash{stream({record(0x8000, data), record(0, {})})};
  const ZbinFile broken{stream({record(0x1000, {1, 2}, 9)})};
  const TempFolder folder{"qor-scripts-"};

  std::vector<std::string> resolved(std::vector<std::string> args) const {
    for (std::string& arg : args) {
      if (arg == "MEMORY") arg = memory.path();
      if (arg == "FLASH") arg = flash.path();
      if (arg == "BROKEN") arg = broken.path();
      if (arg == "SAVED") arg = (folder.path / "saved.bin").string();
    }
    return args;
  }

  // One run with --fast, on a board of its own started with `faults` (the
  // run gets "-d <port> -r" first), or on no board.
  ProgramResult run(const std::vector<std::string>& faults, const std::vector<std::string>& args,
                    bool on_board) const {
    std::vector<std::string> all = resolved(args);
    all.insert(all.begin(), "--fast");
    if (!on_board) return run_uploader(all);
    SimProcess sim(faults);
    all.insert(all.begin(), {"-d", sim.port(), "-r"});
    return run_uploader(all);
  }
};

// --- --json: every line a documented event ------------------------------------

struct JsonCase {
  std::string name;
  std::vector<std::string> faults;
  std::vector<std::string> args;  // after --json
  int status;
  std::vector<std::string> events;  // in order, repeats folded; empty: not compared
  std::string err;                  // a message that goes to standard error
  bool on_board = true;
  bool starts = true;  // the first line is the start
};

const JsonCase JSON_CASES[] = {
    {"MemoryWrite",
     {},
     {"-m", "write", "MEMORY"},
     0,
     {"start", "identify", "record", "progress", "result"},
     "Running QOR Bootloader\n"},
    {"FlashWriteVerified",
     {},
     {"-m", "write", "-k", "--verify", "FLASH"},
     0,
     {"start", "identify", "progress", "verify", "result"},
     "Written Successfully\n"},
    {"MemoryRead",
     {},
     {"-m", "read", "-a", "001000", "-l", "16"},
     0,
     {"start", "identify", "read", "result"},
     "Reading from memory...\n1000:\t00 00"},
    {"FlashReadSaved",
     {},
     {"-m", "read", "-k", "-l", "16", "-o", "SAVED"},
     0,
     {"start", "identify", "read", "result"},
     "Saved 16 bytes to "},
    {"Clear", {}, {"-m", "clear"}, 0, {"start", "identify", "result"}, "Cleared Successfully\n"},
    {"Check",
     {},
     {"-m", "check", "-a", "000000", "-l", "16"},
     0,
     {"start", "identify", "result"},
     "Checking flash...\nOK\n"},
    {"Execute",
     {},
     {"-m", "execute", "-a", "001000"},
     0,
     {"start", "identify", "result"},
     "Executing program at address 001000 in memory\n"},
    {"Raw",
     {},
     {"-m", "raw", "--hex-string", "55 aa 04"},
     0,
     {"start", "identify", "result"},
     "CC\n4B 44 56"},
    {"IdentificationOnly",
     {},
     {"-m", "none"},
     0,
     {"start", "identify", "result"},
     "CPU Type: Vessa -  Board Type: KDV\n"},
    // The ports depend on the machine: their events are not compared.
    {"List", {}, {"--list"}, 0, {}, "# QOR Uploader #", false, false},
    {"UsageError",
     {},
     {"--no-such-option"},
     2,
     {"result"},
     "error: unrecognized option: --no-such-option\n",
     false,
     false},
    {"MissingPort",
     {},
     {"-d", MISSING_PORT, "-m", "none"},
     1,
     {"start", "result"},
     "Could not open serial port " + MISSING_PORT + "\n",
     false},
    {"VerifyDifference",
     {"--corrupt-flash", "0"},
     {"-m", "write", "-k", "--verify", "FLASH"},
     1,
     {"start", "identify", "progress", "verify", "result"},
     "Error: Verify failed at address "},
    {"FailedFlashWrite",
     {"--write-flash-reply", "ff"},
     {"-m", "write", "-k", "FLASH"},
     1,
     {"start", "identify", "progress", "result"},
     "Write Failed\n"},
};

// Names the case in the test's name and its failures.
void PrintTo(const JsonCase& c, std::ostream* out) { *out << c.name; }

struct JsonOutputTest : ScriptsTest, ::testing::WithParamInterface<JsonCase> {};

TEST_P(JsonOutputTest, EveryLineIsADocumentedEventFromStartToResult) {
  const JsonCase& c = GetParam();
  std::vector<std::string> args = c.args;
  args.insert(args.begin(), "--json");
  const ProgramResult result = run(c.faults, args, c.on_board);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, c.status) << result.err;

  const std::vector<Json> events = json_lines(result.out);
  ASSERT_FALSE(events.empty()) << result.err;
  for (const Json& event : events) EXPECT_EQ(undocumented(event), "") << event.dump();
  if (!c.events.empty()) {
    EXPECT_EQ(folded_names(events), c.events);
  }
  if (c.starts) {
    EXPECT_EQ(text_of(events.front(), "event"), "start");
    EXPECT_EQ(events.front()["schema"], 1);
  } else {
    EXPECT_TRUE(events_named(events, "start").empty());
  }
  const Json& last = events.back();
  EXPECT_EQ(text_of(last, "event"), "result");
  EXPECT_EQ(last["status"], result.status);
  EXPECT_EQ(last["ok"], !last.contains("error")) << last.dump();
  EXPECT_EQ(events_named(events, "result").size(), 1u);

  // The messages, the banner first, all on standard error.
  EXPECT_THAT(result.err, HasSubstr(c.err));
  EXPECT_THAT(result.err, HasSubstr("# QOR Uploader #"));
}

INSTANTIATE_TEST_SUITE_P(Runs, JsonOutputTest, ::testing::ValuesIn(JSON_CASES),
                         [](const auto& param) { return param.param.name; });

// A read cut short is a success without --strict (with it the run ends
// there): its event says how much of what was asked came, and the hex is
// that much.
TEST_F(ScriptsTest, ReadCutShortSaysInItsEventWhatCame) {
  const std::vector<std::string> read{"--json", "-m", "read", "-a", "001000", "-l", "64"};
  const ProgramResult cut = run({"--cut-read", "1"}, read, true);
  ASSERT_FALSE(cut.timed_out);
  EXPECT_EQ(cut.status, 0) << cut.err;
  const std::vector<Json> events = json_lines(cut.out);
  ASSERT_FALSE(events.empty()) << cut.err;
  EXPECT_EQ(events.back()["ok"], true);
  const std::vector<Json> reads = events_named(events, "read");
  ASSERT_EQ(reads.size(), 1u) << cut.out;
  EXPECT_EQ(undocumented(reads[0]), "") << reads[0].dump();
  EXPECT_EQ(reads[0]["length"], 64);
  EXPECT_EQ(reads[0]["received"], 32);
  EXPECT_EQ(reads[0]["short"], true);
  EXPECT_EQ(text_of(reads[0], "hex"), std::string(64, '0'));

  const ProgramResult whole = run({}, read, true);
  const std::vector<Json> whole_reads = events_named(json_lines(whole.out), "read");
  ASSERT_EQ(whole_reads.size(), 1u) << whole.out;
  EXPECT_EQ(whole_reads[0]["received"], 64);
  EXPECT_EQ(whole_reads[0]["short"], false);
}

// --- --strict: each failure its kind's status ----------------------------------

struct StrictCase {
  std::string name;
  std::vector<std::string> faults;
  std::vector<std::string> args;
  int strict;  // the status with --strict, and the kind --json names
  std::string kind;
  int plain;  // the status without it
  bool on_board = true;
};

const StrictCase STRICT_CASES[] = {
    {"MissingPort", {}, {"-d", MISSING_PORT, "-m", "none"}, 3, "port", 1, false},
    // The run goes on without an acknowledgement, an identification or the
    // second half of a read; it ends on a flash write without its verdict.
    {"NoAcknowledgement", {"--no-ack"}, {"-m", "none"}, 4, "no_answer", 0},
    {"NoIdentification", {"--miss-info", "1"}, {"-m", "none"}, 4, "no_answer", 0},
    // An acknowledgement sent twice would shift every reply by a byte; an
    // identification of one byte, or a QOR record cut short, is no record.
    {"DoubledAcknowledgement", {"--ack", "CCCC"}, {"-m", "none"}, 4, "no_answer", 0},
    {"OneByteIdentification", {"--info", "FF"}, {"-m", "none"}, 4, "no_answer", 0},
    {"CutQorIdentification", {"--info", "4B4456410200000000"}, {"-m", "none"}, 4, "no_answer", 0},
    {"NoVerdict", {"--miss-verdict", "1"}, {"-m", "write", "-k", "FLASH"}, 4, "no_answer", 1},
    {"ReadCutShort",
     {"--cut-read", "1"},
     {"-m", "read", "-a", "001000", "-l", "16"},
     4,
     "no_answer",
     0},
    // A failed clear or check is reported and the run succeeds; a failed
    // flash write ends it.
    {"ClearFailed", {"--clear-reply", "ff"}, {"-m", "clear"}, 5, "board_failed", 0},
    {"CheckFailed",
     {"--check-fail"},
     {"-m", "check", "-a", "000000", "-l", "16"},
     5,
     "board_failed",
     0},
    {"FlashWriteFailed",
     {"--write-flash-reply", "ff"},
     {"-m", "write", "-k", "FLASH"},
     5,
     "board_failed",
     1},
    {"VerifyDifference",
     {"--corrupt-flash", "0"},
     {"-m", "write", "-k", "--verify", "FLASH"},
     6,
     "verify",
     1},
    {"InvalidProgram", {}, {"-m", "write", "BROKEN"}, 7, "program_file", 1},
    // Without --strict a -m text that names no mode identifies the board.
    {"UnknownMode", {}, {"-m", "wirte"}, 2, "usage", 0},
};

// Names the case in the test's name and its failures.
void PrintTo(const StrictCase& c, std::ostream* out) { *out << c.name; }

struct StrictTest : ScriptsTest, ::testing::WithParamInterface<StrictCase> {};

TEST_P(StrictTest, FailureEndsWithItsKindsStatusAndWithoutStrictAsBefore) {
  const StrictCase& c = GetParam();
  const ProgramResult plain = run(c.faults, c.args, c.on_board);
  ASSERT_FALSE(plain.timed_out);
  EXPECT_EQ(plain.status, c.plain) << plain.out << plain.err;

  std::vector<std::string> args = c.args;
  args.insert(args.begin(), {"--strict", "--json"});
  const ProgramResult strict = run(c.faults, args, c.on_board);
  ASSERT_FALSE(strict.timed_out);
  EXPECT_EQ(strict.status, c.strict) << strict.err;
  const std::vector<Json> events = json_lines(strict.out);
  ASSERT_FALSE(events.empty()) << strict.err;
  const Json& last = events.back();
  EXPECT_EQ(last["status"], c.strict);
  EXPECT_EQ(kind_of(last), c.kind) << last.dump();
}

INSTANTIATE_TEST_SUITE_P(Faults, StrictTest, ::testing::ValuesIn(STRICT_CASES),
                         [](const auto& param) { return param.param.name; });

// --- --retries: a step tried again after a failure that may pass --------------

struct RetryCase {
  std::string name;
  std::vector<std::string> faults;  // each hits twice in a row
  std::vector<std::string> args;    // reads: the memory holds the program first
  std::string step;                 // as the retry line names it
  std::string reason;               // PORT stands for the board's port
};

const RetryCase RETRY_CASES[] = {
    // The first preamble is the identification's, the second the record's.
    {"MemoryRecord",
     {"--drop-ack", "2:2"},
     {"-m", "write", "MEMORY"},
     "record 1 at 0x001000",
     "Error reading from serial port PORT, no acknowledgement byte arrived within the read "
     "timeout"},
    {"Identification",
     {"--miss-info", "1:2"},
     {"-m", "write", "MEMORY"},
     "the identification",
     "Error: Unable to get Board Info"},
    {"FlashWrite",
     {"--miss-verdict", "1:2"},
     {"-m", "write", "-k", "FLASH"},
     "the flash write",
     "Write Failed"},
    {"Read",
     {"--cut-read", "1:2"},
     {"-m", "read", "-a", "001000", "-l", "16"},
     "the read of 16 bytes at 0x001000",
     "Error: Read 8 of 16 bytes"},
};

std::vector<std::string> retry_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : lines_of(text))
    if (line.starts_with("Retrying ")) lines.push_back(line);
  return lines;
}

// Names the case in the test's name and its failures.
void PrintTo(const RetryCase& c, std::ostream* out) { *out << c.name; }

struct RetriesTest : ScriptsTest, ::testing::WithParamInterface<RetryCase> {
  bool reads() const { return GetParam().args[1] == "read"; }

  std::string reason(const std::string& port) const {
    std::string text = GetParam().reason;
    if (auto at = text.find("PORT"); at != std::string::npos) text.replace(at, 4, port);
    return text;
  }

  // The case's run with `options` on `sim`, after the upload a read needs.
  ProgramResult attempt(SimProcess& sim, const std::vector<std::string>& options) const {
    if (reads()) {
      EXPECT_EQ(run_on_board(sim, {"--fast", "-m", "write", memory.path()}).status, 0);
    }
    std::vector<std::string> args = resolved(GetParam().args);
    args.insert(args.begin(), options.begin(), options.end());
    args.insert(args.begin(), "--fast");
    return run_on_board(sim, args);
  }
};

TEST_P(RetriesTest, FaultTwiceInARowPassesWithTwoRetriesNotWithOne) {
  const RetryCase& c = GetParam();
  {
    SimProcess sim(c.faults);
    const ProgramResult passed = attempt(sim, {"--json", "--retries", "2"});
    ASSERT_FALSE(passed.timed_out);
    EXPECT_EQ(passed.status, 0) << passed.err;
    const std::string why = reason(sim.port());
    EXPECT_EQ(retry_lines(passed.err),
              (std::vector<std::string>{fmt::format("Retrying {} (try 2 of 3): {}", c.step, why),
                                        fmt::format("Retrying {} (try 3 of 3): {}", c.step, why)}));

    const std::vector<Json> events = json_lines(passed.out);
    for (const Json& event : events) EXPECT_EQ(undocumented(event), "") << event.dump();
    const std::vector<Json> retries = events_named(events, "retry");
    ASSERT_EQ(retries.size(), 2u) << passed.out;
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(text_of(retries[i], "step"), c.step);
      EXPECT_EQ(retries[i]["try"], static_cast<int>(i) + 2);
      EXPECT_EQ(retries[i]["tries"], 3);
      EXPECT_EQ(retries[i]["reset"], false);  // -r
      EXPECT_EQ(text_of(retries[i], "reason"), why);
    }

    // What the board holds, as the run read it or as a read after it does.
    if (reads()) {
      EXPECT_EQ(dumped_bytes(passed.err), data);
      ASSERT_EQ(events_named(events, "read").size(), 1u);
      EXPECT_EQ(text_of(events_named(events, "read")[0], "hex"), hex_text(data));
    } else {
      const bool in_flash = c.args[2] == "-k";
      const ProgramResult back = run_on_board(
          sim, in_flash ? std::vector<std::string>{"-m", "read", "-k", "-l", "16"}
                        : std::vector<std::string>{"-m", "read", "-a", "001000", "-l", "16"});
      EXPECT_EQ(dumped_bytes(back.out), data) << back.out;
    }
  }
  for (const auto& [options, status] : {std::pair{std::vector<std::string>{"--retries", "1"}, 1},
                                        {{"--retries", "1", "--strict"}, 4}}) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(options, " ")));
    SimProcess sim(c.faults);
    const ProgramResult failed = attempt(sim, options);
    ASSERT_FALSE(failed.timed_out);
    EXPECT_EQ(failed.status, status) << failed.out;
    EXPECT_EQ(retry_lines(failed.out).size(), 1u) << failed.out;
  }
}

INSTANTIATE_TEST_SUITE_P(TransientFaults, RetriesTest, ::testing::ValuesIn(RETRY_CASES),
                         [](const auto& param) { return param.param.name; });

TEST_F(ScriptsTest, FailedFlashWriteIsNotRetried) {
  SimProcess sim({"--write-flash-reply", "ff"});
  const ProgramResult failed =
      run_on_board(sim, {"--fast", "--retries", "3", "-m", "write", "-k", flash.path()});
  EXPECT_EQ(failed.status, 1) << failed.out;
  EXPECT_THAT(failed.out, HasSubstr("Write Failed\n"));
  EXPECT_THAT(failed.out, Not(HasSubstr("Retrying")));
  int flash_writes = 0;
  for (const std::string& command : sim.commands())
    if (command.starts_with("07 ")) ++flash_writes;
  EXPECT_EQ(flash_writes, 1);
}

// A board that takes 3 s to program its flash answers after the time the
// write's verdict is waited for: with tries to spare, the late verdict is
// waited for and counts, and is never taken for the acknowledgement of the
// retry's sync. A verdict later still is taken for the reply it is when the
// next preamble meets it, and the write is tried again.
TEST_F(ScriptsTest, LateFlashWriteVerdictIsTakenForWhatItIs) {
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast);
    SimProcess sim({"--flash-write-time", "3000"});
    std::vector<std::string> args{"--retries", "2", "-m", "write", "-k", flash.path()};
    if (fast) args.insert(args.begin(), "--fast");
    const ProgramResult run = run_on_board(sim, args);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("The board's verdict on the flash write came late\n"
                                   "Written Successfully\n"));
    EXPECT_THAT(run.out, Not(HasSubstr("Retrying")));
    EXPECT_THAT(run.out, Not(HasSubstr("Expected 0xcc")));
  }
  SimProcess sim({"--flash-write-time", "6000"});
  const ProgramResult run =
      run_on_board(sim, {"--fast", "-v", "--retries", "1", "-m", "write", "-k", flash.path()});
  EXPECT_THAT(run.out, HasSubstr("Took 0x0 for the late reply to the command before\n"));
  EXPECT_THAT(run.out, HasSubstr("Retrying the flash write (try 2 of 2): Write Failed"));
  EXPECT_THAT(run.out, Not(HasSubstr("Expected 0xcc")));
}

// --- Several boards -------------------------------------------------------------

// `| head -n 3`: the reader of standard output goes while the board is
// being programmed. The upload still ends whole, and the run then says that
// its output was lost, with status 1 rather than a silent death by SIGPIPE.
TEST_F(ScriptsTest, ReaderThatGoesAwayLeavesTheUploadWhole) {
  const ZbinFile program(stream({record(0x8000, filled(12000, 0x5A)), record(0, {})}));
  const std::vector<std::string> runs[] = {{"--json"}, {}};
  for (const std::vector<std::string>& options : runs) {
    SCOPED_TRACE(::testing::PrintToString(options));
    SimProcess sim({"--pace"});
    std::vector<std::string> args = {"-d", sim.port(), "-r", "-m", "write", "-k", program.path()};
    args.insert(args.end(), options.begin(), options.end());
    ProgramOptions head;
    head.stdout_lines = 3;
    const ProgramResult result = run_uploader(args, head);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_THAT(result.err, ::testing::EndsWith("Error: writing to standard output failed\n"));
    if (!options.empty()) {
      EXPECT_THAT(result.err, HasSubstr("Written Successfully\n"));
    }
  }
}

// A read longer than a pipe takes in one piece comes as several read events,
// each line short enough to go in whole, that together hold every byte.
TEST_F(ScriptsTest, LongReadComesInLinesAPipeTakesWhole) {
  SimProcess sim;
  const long length = 5000;
  const ProgramResult result =
      run_on_board(sim, {"--json", "-m", "read", "-a", "001000", "-l", std::to_string(length)});
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 0) << result.err;
  std::string hex;
  std::int64_t next = 0x1000;
  std::int64_t asked = 0;
  std::size_t reads = 0;
  for (const std::string& line : lines_of(result.out)) {
    EXPECT_LE(line.size() + 1, 4096u) << line.substr(0, 80);
    const Json event = Json::parse(line);
    if (text_of(event, "event") != "read") continue;
    ++reads;
    EXPECT_EQ(event["address"], next);
    next += event["length"].get<std::int64_t>();
    asked += event["length"].get<std::int64_t>();
    hex += text_of(event, "hex");
  }
  EXPECT_GT(reads, 1u);
  EXPECT_EQ(asked, length);
  EXPECT_EQ(hex, hex_text(dumped_bytes(result.err)));
}

// Each event line reaches the pipe as it happens, not when the run ends: a
// reader sees the start while the run is still waiting on a silent board.
TEST_F(ScriptsTest, EachEventLineIsOutAsSoonAsItHappens) {
  SimProcess sim({"--silent"});
  ProgramProcess run(QOR_UPLOADER_PATH, {"-d", sim.port(), "-r", "--json", "--retries", "9", "-m",
                                         "read", "-a", "001000", "-l", "16"});
  EXPECT_TRUE(run.wait_for_out(R"({"event":"start")", std::chrono::seconds(5))) << run.out();
  EXPECT_TRUE(run.wait_for_out(R"({"event":"retry")", std::chrono::seconds(5))) << run.out();
  run.send_signal(SIGINT);
  EXPECT_FALSE(run.wait().timed_out);
}

TEST_F(ScriptsTest, SeveralBoardsEachHaveTheirEventsFromStartToResult) {
  SimProcess good;
  SimProcess silent({"--miss-info", "1"});
  const ProgramResult result = run_uploader({"-d", good.port(), "-d", silent.port(), "-r", "--fast",
                                             "--json", "--strict", "-m", "write", memory.path()});
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 4) << result.err;

  std::vector<Json> events = json_lines(result.out);
  ASSERT_GE(events.size(), 5u) << result.out;
  const Json last = events.back();
  events.pop_back();
  EXPECT_EQ(undocumented(last), "") << last.dump();
  EXPECT_EQ(text_of(last, "event"), "result");
  EXPECT_FALSE(last.contains("board"));
  EXPECT_EQ(last["status"], 4);
  EXPECT_EQ(kind_of(last), "no_answer");

  std::map<std::string, std::vector<std::string>> names_by_board;
  for (const Json& event : events) {
    EXPECT_EQ(undocumented(event, true), "") << event.dump();
    names_by_board[text_of(event, "board")].push_back(text_of(event, "event"));
  }
  EXPECT_EQ(names_by_board.size(), 2u) << result.out;
  for (const std::string& port : {good.port(), silent.port()}) {
    SCOPED_TRACE(port);
    const std::vector<std::string>& names = names_by_board[port];
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names.front(), "start");
    EXPECT_EQ(names.back(), "result");
    EXPECT_EQ(std::count(names.begin(), names.end(), "start"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "result"), 1);
  }
}

}  // namespace
}  // namespace qor::testing
