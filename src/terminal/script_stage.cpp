/*
 * Each chunk is fed to the script as a view, bytes as char and decoded text as UTF-32.
 */
#include "terminal/script_stage.h"

namespace qor {

void ScriptStage::chunk(Shown& shown) {
  if (const auto* bytes = std::get_if<Bytes>(&shown.content)) {
    script_.feed(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    return;
  }
  script_.feed(std::u32string_view(std::get<std::u32string>(shown.content)));
}

}  // namespace qor
