// The stage that hands the board's text to the terminal's script
// (terminal_script.h), as the terminal shows it: decoded and filtered, or
// in raw mode the bytes as they came, read as UTF-8, before any time stamp. The terminal's own
// lines are not the board's and are not matched.
#pragma once

#include "terminal/display_stages.h"
#include "text/terminal_script.h"

namespace qor {

class ScriptStage final : public DisplayStage {
 public:
  explicit ScriptStage(TerminalScript& script) : script_(script) {}
  void chunk(Shown& shown) override;
  void notice(std::string&) override {}

 private:
  TerminalScript& script_;
};

}  // namespace qor
