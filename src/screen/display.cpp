// The run's active display.
#include "screen/display.h"

namespace veltrin {

namespace {
std::unique_ptr<Display>& slot() {
    static std::unique_ptr<Display> display = std::make_unique<HeadlessDisplay>();
    return display;
}
}  // namespace

Display& active_display() { return *slot(); }

void install_display(std::unique_ptr<Display> display) {
    slot() = display ? std::move(display) : std::make_unique<HeadlessDisplay>();
}

}  // namespace veltrin
