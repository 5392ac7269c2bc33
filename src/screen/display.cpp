// The run's active display and where its notices go.
#include "screen/display.h"

namespace veltrin {

namespace {
NoticePrinter notice_printer = nullptr;

std::unique_ptr<Display>& slot() {
    static std::unique_ptr<Display> display = std::make_unique<HeadlessDisplay>();
    return display;
}
}  // namespace

Display& active_display() { return *slot(); }

void install_display(std::unique_ptr<Display> display) {
    slot() = display ? std::move(display) : std::make_unique<HeadlessDisplay>();
}

void set_notice_printer(NoticePrinter printer) { notice_printer = printer; }

void display_notice(std::string_view line) {
    if (notice_printer != nullptr) notice_printer(line);
}

}  // namespace veltrin
