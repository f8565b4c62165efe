// "raw" (--raw): the received bytes go to the console unchanged, neither
// decoded nor filtered.
#include <memory>
#include <string_view>

#include "text/display.h"

namespace qor {
namespace {

class RawDisplay final : public Display {
 public:
  Shown show(Bytes received, const TransformChain&) override {
    return {std::move(received), std::nullopt};
  }
};

}  // namespace

std::unique_ptr<Display> make_raw_display(std::string_view) {
  return std::make_unique<RawDisplay>();
}

}  // namespace qor
