// "hex" (the encoding hexlify): every received byte as two hex digits and a
// space (encoding_hexlify.h), passed through the filter chain as decoded
// text is.
#include <memory>
#include <string_view>

#include "text/display.h"
#include "text/encoding_hexlify.h"

namespace qor {
namespace {

class HexDisplay final : public Display {
 public:
  Shown show(Bytes received, const TransformChain& chain) override {
    std::u32string text = chain.rx(digits_.decode(received));
    return {std::move(text), std::move(received)};
  }

 private:
  HexlifyDecoder digits_;
};

}  // namespace

std::unique_ptr<Display> make_hex_display(std::string_view) {
  return std::make_unique<HexDisplay>();
}

}  // namespace qor
