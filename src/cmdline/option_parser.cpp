#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "cmdline/option_table.h"

namespace qor {
namespace {

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; });
}

// "-5", "-12", "-.5", "-1.5": a value, never an option.
bool looks_negative(std::string_view arg) {
  if (arg.size() < 2 || arg[0] != '-') return false;
  std::string_view number = arg.substr(1);
  auto dot = number.find('.');
  if (dot == std::string_view::npos) return all_digits(number);
  std::string_view fraction = number.substr(dot + 1);
  return all_digits(number.substr(0, dot)) && !fraction.empty() && all_digits(fraction);
}

bool is_option(std::string_view arg) {
  return arg.size() > 1 && arg[0] == '-' && !looks_negative(arg);
}

// What a value-taking option may take from the next argument: "-" too,
// which names standard output (-o -).
bool can_be_value(std::string_view arg) {
  return arg.empty() || arg == "-" || arg[0] != '-' || looks_negative(arg);
}

}  // namespace

std::string option_display_name(const OptionSpec& option) {
  if (option.kind == OptionKind::Positional) return std::string(option.metavar);
  std::string name;
  if (option.short_name != '\0') name = fmt::format("-{}", option.short_name);
  if (!option.long_name.empty())
    name += fmt::format("{}--{}", name.empty() ? "" : "/", option.long_name);
  return name;
}

void apply_option(const OptionSpec& option, std::optional<std::string_view> value) {
  try {
    option.apply(value);
  } catch (const UsageError& error) {
    throw UsageError(fmt::format("argument {}: {}", option_display_name(option), error.what()));
  }
}

namespace {

// Reads the arguments into uses; the first fault or help ends the reading,
// and what can be read after it goes to the rest.
class Reader {
 public:
  Reader(std::span<const OptionSpec> table, std::span<const std::string> args)
      : table_(table), args_(args), positional_taken_(table.size(), false) {}

  ArgumentReading run() {
    bool options_ended = false;
    for (i_ = 0; i_ < args_.size(); ++i_) {
      const std::string& arg = args_[i_];
      try {
        if (!options_ended && arg == "--") {
          options_ended = true;
        } else if (options_ended || !is_option(arg)) {
          positional(arg);
        } else if (arg.starts_with("--")) {
          long_option(arg);
        } else {
          short_options(arg);
        }
      } catch (const UsageError& error) {
        // An argument at fault is passed over whole.
        if (!ended_) reading_.fault = error.what();
        ended_ = true;
      }
    }
    return std::move(reading_);
  }

 private:
  void use(const OptionSpec& option, std::optional<std::string_view> value,
           std::vector<std::string> words, bool off = false) {
    (ended_ ? reading_.rest : reading_.uses)
        .push_back({&option, value ? std::optional<std::string>(*value) : std::nullopt, off,
                    std::move(words)});
  }

  void positional(const std::string& arg) {
    for (std::size_t k = 0; k < table_.size(); ++k) {
      if (table_[k].kind == OptionKind::Positional && !positional_taken_[k]) {
        positional_taken_[k] = true;
        use(table_[k], arg, {arg});
        return;
      }
    }
    throw UsageError(fmt::format("unrecognized argument: {}", arg));
  }

  bool long_option(std::string_view arg) {
    std::string_view body = arg.substr(2);
    std::optional<std::string_view> attached;
    if (auto eq = body.find('='); eq != std::string_view::npos) {
      attached = body.substr(eq + 1);
      body = body.substr(0, eq);
    }
    if (const OptionSpec* option = turned_off(body)) {
      if (attached)
        throw UsageError(
            fmt::format("argument --{}: ignored explicit argument '{}'", body, *attached));
      use(*option, std::nullopt, {std::string(arg)}, true);
      return true;
    }
    return take(find_long_option(table_, body), attached, std::string(arg));
  }

  // The row that "no-NAME" turns off: only the whole name, and never in the
  // place of a row of that very name (--no-reset is its own option).
  const OptionSpec* turned_off(std::string_view body) const {
    if (!body.starts_with(OFF_PREFIX)) return nullptr;
    const std::string_view name = body.substr(OFF_PREFIX.size());
    const OptionSpec* negated = nullptr;
    for (const OptionSpec& option : table_) {
      if (option.kind == OptionKind::Positional) continue;
      if (option.long_name == body) return nullptr;
      if (option.long_name == name && option.off) negated = &option;
    }
    return negated;
  }

  bool short_options(std::string_view arg) {
    for (std::size_t k = 1; k < arg.size(); ++k) {
      auto row = std::find_if(table_.begin(), table_.end(), [&](const OptionSpec& option) {
        return option.kind != OptionKind::Positional && option.short_name == arg[k];
      });
      if (row == table_.end()) throw UsageError(fmt::format("unrecognized option: -{}", arg[k]));
      // The whole argument is the first use's; the ones grouped after it
      // were written in it too.
      std::string word = k == 1 ? std::string(arg) : std::string();
      if (row->kind == OptionKind::Value || row->kind == OptionKind::OptionalValue) {
        std::string_view rest = arg.substr(k + 1);
        return take(*row, rest.empty() ? std::nullopt : std::optional(rest), std::move(word));
      }
      if (!take(*row, std::nullopt, std::move(word))) return false;
    }
    return true;
  }

  // One use of an option; `attached` is a value written into the same
  // argument `word` (empty: a short option grouped after the first).
  bool take(const OptionSpec& option, std::optional<std::string_view> attached, std::string word) {
    bool takes_value = option.kind == OptionKind::Value || option.kind == OptionKind::OptionalValue;
    if (attached && !takes_value)
      throw UsageError(fmt::format("argument {}: ignored explicit argument '{}'",
                                   option_display_name(option), *attached));
    std::vector<std::string> words;
    if (!word.empty()) words.push_back(std::move(word));
    if (option.kind == OptionKind::Help) {
      use(option, std::nullopt, std::move(words));
      if (!ended_) reading_.stopped = true;
      ended_ = true;
      return false;
    }
    std::optional<std::string_view> value = attached;
    if (takes_value && !value && i_ + 1 < args_.size() && can_be_value(args_[i_ + 1])) {
      value = args_[++i_];
      words.push_back(args_[i_]);
    }
    if (option.kind == OptionKind::Value && !value)
      throw UsageError(
          fmt::format("argument {}: expected one argument", option_display_name(option)));
    use(option, value, std::move(words));
    return true;
  }

  std::span<const OptionSpec> table_;
  std::span<const std::string> args_;
  std::vector<bool> positional_taken_;
  std::size_t i_ = 0;
  bool ended_ = false;  // by a fault or a help
  ArgumentReading reading_;
};

}  // namespace

const OptionSpec& find_long_option(std::span<const OptionSpec> table, std::string_view name) {
  auto is_long = [](const OptionSpec& option) {
    return option.kind != OptionKind::Positional && !option.long_name.empty();
  };
  for (const OptionSpec& option : table)
    if (is_long(option) && option.long_name == name) return option;
  std::vector<const OptionSpec*> matches;
  if (!name.empty())
    for (const OptionSpec& option : table)
      if (is_long(option) && !option.exact_only && option.long_name.starts_with(name))
        matches.push_back(&option);
  if (matches.size() == 1) return *matches.front();
  if (matches.empty()) throw UsageError(fmt::format("unrecognized option: --{}", name));
  std::string candidates;
  for (const OptionSpec* option : matches)
    candidates += fmt::format("{}--{}", candidates.empty() ? "" : ", ", option->long_name);
  throw UsageError(fmt::format("ambiguous option: --{} could match {}", name, candidates));
}

ArgumentReading read_arguments(std::span<const OptionSpec> table,
                               std::span<const std::string> args) {
  return Reader(table, args).run();
}

void apply_use(const OptionUse& use) {
  const OptionSpec& option = *use.option;
  if (use.off) {
    option.off();
  } else if (option.kind == OptionKind::Help) {
    if (option.apply) option.apply(std::nullopt);
  } else {
    apply_option(option, use.value);
  }
}

void check_required(std::span<const OptionSpec> table,
                    const std::function<bool(const OptionSpec&)>& used) {
  for (const OptionSpec& option : table)
    if (option.stands_alone && used(option)) return;
  for (const OptionSpec& option : table)
    if (option.required && !used(option))
      throw UsageError(
          fmt::format("the following argument is required: {}", option_display_name(option)));
}

bool parse_arguments(std::span<const OptionSpec> table, std::span<const std::string> args) {
  const ArgumentReading reading = read_arguments(table, args);
  for (const OptionUse& use : reading.uses) apply_use(use);
  if (reading.fault) throw UsageError(*reading.fault);
  if (reading.stopped) return false;
  check_required(table, [&](const OptionSpec& option) {
    return std::any_of(reading.uses.begin(), reading.uses.end(),
                       [&](const OptionUse& use) { return use.option == &option && !use.off; });
  });
  return true;
}

}  // namespace qor
