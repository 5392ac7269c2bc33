// The display contract: what a front-end (window, terminal or none) is told
// and asked. The rest of the program sees only this and the screen model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace veltrin {

class KeySource;

class Display {
public:
    virtual ~Display() = default;

    // The screen switched to graphics (13h) or back to text (03h).
    virtual void mode_changed(uint8_t mode) = 0;

    // Where the key loop's keys come from while graphics are on; nullptr
    // means the console keyboard. A source that shows the screen presents
    // the model and the frame before it waits.
    virtual KeySource* key_source() = 0;

    // A line for the user while graphics are on (an export that failed);
    // empty clears it.
    virtual void show_status(std::string_view text) = 0;

    // The picture being shown, for displays that name it (a window title).
    virtual void set_picture_name(std::string_view) {}
};

// The headless display: shows nothing, keys from the console keyboard.
class HeadlessDisplay final : public Display {
public:
    void mode_changed(uint8_t) override {}
    KeySource* key_source() override { return nullptr; }
    void show_status(std::string_view) override {}
};

// The display chosen at start; headless until another is installed.
Display& active_display();
void install_display(std::unique_ptr<Display> display);

}  // namespace veltrin
