// "text": the received bytes decoded in the serial input encoding, then
// passed through the filter chain (TransformChain::rx: the filters from the
// last to the first, then the end of line).
#include <memory>
#include <string_view>

#include "text/display.h"
#include "text/encoding.h"

namespace qor {
namespace {

class TextDisplay final : public Display {
 public:
  explicit TextDisplay(std::unique_ptr<Decoder> decoder) : decoder_(std::move(decoder)) {}

  // A character cut at the end of the chunk stays in the decoder until the
  // next one completes it.
  Shown show(Bytes received, const TransformChain& chain) override {
    std::u32string text = chain.rx(decoder_->decode(received));
    return {std::move(text), std::move(received)};
  }

 private:
  std::unique_ptr<Decoder> decoder_;
};

}  // namespace

std::unique_ptr<Display> make_text_display(std::string_view encoding) {
  return std::make_unique<TextDisplay>(make_decoder(encoding));
}

}  // namespace qor
