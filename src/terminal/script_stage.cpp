#include "terminal/script_stage.h"

#include "terminal/encoding_utf8.h"

namespace qor {

void ScriptStage::chunk(Shown& shown) {
  if (const auto* bytes = std::get_if<Bytes>(&shown.content)) {
    script_.feed(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    return;
  }
  text_.clear();
  append_utf8(text_, std::get<std::u32string>(shown.content));
  script_.feed(text_);
}

}  // namespace qor
