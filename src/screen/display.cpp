// Where the displays' notices go.
#include "screen/display.h"

namespace veltrin {

namespace {
NoticePrinter notice_printer = nullptr;

}  // namespace

void set_notice_printer(NoticePrinter printer) { notice_printer = printer; }

void display_notice(std::string_view line) {
    if (notice_printer != nullptr) notice_printer(line);
}

}  // namespace veltrin
