// What the Windows console gives the terminal display, under wine or on
// Windows: VT output through WriteFile in code page 65001, the size, key,
// mouse and resize events from ReadConsoleInput, Ctrl+C through the control
// handler, and the bytes of a piped standard input in binary mode.
//
//   console_probe.exe screen LOG [block|vt-input]
//                                   the alternate screen, colour and "▀"; then
//                                   every input event is logged to LOG until
//                                   Esc (or 60 s); "block": ReadConsoleInput
//                                   without a wait before it; "vt-input":
//                                   ENABLE_VIRTUAL_TERMINAL_INPUT and mouse
//                                   reports asked of the terminal
//   console_probe.exe pipe          standard input in binary mode, as hex
//   console_probe.exe pipe-text     the same in the C runtime's text mode
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::FILE* event_log = nullptr;

void log_line(const std::string& line) {
    std::fputs((line + "\n").c_str(), event_log);
    std::fflush(event_log);
}

void write_console(HANDLE out, const std::string& bytes) {
    DWORD put = 0;
    WriteFile(out, bytes.data(), DWORD(bytes.size()), &put, nullptr);
}

BOOL WINAPI on_control(DWORD event) {
    log_line("control " + std::to_string(event) + (event == CTRL_C_EVENT ? " (Ctrl+C)" : event == CTRL_CLOSE_EVENT ? " (close)" : ""));
    return TRUE;  // handled: the probe goes on
}

std::string size_of(HANDLE out) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(out, &info)) return "GetConsoleScreenBufferInfo error " + std::to_string(GetLastError());
    return "buffer " + std::to_string(info.dwSize.X) + "x" + std::to_string(info.dwSize.Y) + ", window " +
           std::to_string(info.srWindow.Right - info.srWindow.Left + 1) + "x" +
           std::to_string(info.srWindow.Bottom - info.srWindow.Top + 1);
}

int screen(const char* log_path, bool waiting, bool vt_input) {
    event_log = std::fopen(log_path, "wb");
    if (event_log == nullptr) return 2;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), in = GetStdHandle(STD_INPUT_HANDLE);
    log_line("output code page " + std::to_string(GetConsoleOutputCP()) + ", input " + std::to_string(GetConsoleCP()));
    const bool cp = SetConsoleOutputCP(CP_UTF8) && SetConsoleCP(CP_UTF8);
    log_line(std::string("SetConsoleOutputCP(65001) ") + (cp ? "done" : "error " + std::to_string(GetLastError())));
    DWORD out_mode = 0, in_mode = 0;
    const bool got_modes = GetConsoleMode(out, &out_mode) && GetConsoleMode(in, &in_mode);
    log_line("modes " + std::string(got_modes ? "" : "(not a console) ") + "output " + std::to_string(out_mode) + ", input " +
             std::to_string(in_mode));
    const bool vt = SetConsoleMode(out, out_mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                            DISABLE_NEWLINE_AUTO_RETURN);
    log_line(std::string("ENABLE_VIRTUAL_TERMINAL_PROCESSING ") + (vt ? "set" : "error " + std::to_string(GetLastError())));
    // Keys, mouse and sizes as events; Ctrl+C through the handler; no line editing or echo.
    // With ENABLE_VIRTUAL_TERMINAL_INPUT the console hands on the terminal's
    // own sequences as characters, mouse reports included once asked for.
    const DWORD input_mode = ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS |
                             (vt_input ? ENABLE_VIRTUAL_TERMINAL_INPUT : 0);
    const bool raw = SetConsoleMode(in, input_mode);
    DWORD mode_now = 0;
    GetConsoleMode(in, &mode_now);
    log_line(std::string("input mode ") + (raw ? "set" : "error " + std::to_string(GetLastError())) + ", now " +
             std::to_string(mode_now));
    log_line(std::string("SetConsoleCtrlHandler ") + (SetConsoleCtrlHandler(on_control, TRUE) ? "set" : "failed"));
    log_line("size " + size_of(out));

    // The alternate screen, a pixel pair in 24-bit colour, and the same through
    // the C runtime for comparison.
    write_console(out, "\x1b[?1049h\x1b[H\x1b[2J");
    if (vt_input) write_console(out, "\x1b[?1000h\x1b[?1002h\x1b[?1006h");  // SGR mouse reports
    write_console(out, "W:\x1b[38;2;255;0;0;48;2;0;0;255m\xe2\x96\x80\xe2\x96\x80\x1b[0m:W\r\n");
    const char* through_runtime = "F:\x1b[38;2;0;255;0m\xe2\x96\x80\x1b[0m:F\r\n";
    std::fwrite(through_runtime, 1, std::strlen(through_runtime), stdout);
    std::fflush(stdout);
    write_console(out, "PROBE-READY\r\n");
    log_line("screen written");

    // How the program waits for input: WaitForSingleObject on the input
    // handle (a deadline, as the key loop needs), or ReadConsoleInput alone.
    const ULONGLONG started = GetTickCount64();
    for (;;) {
        if (waiting) {
            const DWORD woke = WaitForSingleObject(in, 500);
            if (woke != WAIT_OBJECT_0) {
                if (woke != WAIT_TIMEOUT) log_line("WaitForSingleObject gave " + std::to_string(woke));
                if (GetTickCount64() - started > 60000) break;
                continue;
            }
        }
        INPUT_RECORD records[16];
        DWORD count = 0;
        if (!ReadConsoleInputW(in, records, 16, &count)) {
            log_line("ReadConsoleInput error " + std::to_string(GetLastError()));
            break;
        }
        bool done = false;
        for (DWORD i = 0; i < count; ++i) {
            const INPUT_RECORD& r = records[i];
            char line[160];
            if (r.EventType == KEY_EVENT) {
                const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
                std::snprintf(line, sizeof line, "key %s vk %u scan %u char %u control %#lx repeat %u", k.bKeyDown ? "down" : "up",
                              k.wVirtualKeyCode, k.wVirtualScanCode, unsigned(k.uChar.UnicodeChar),
                              static_cast<unsigned long>(k.dwControlKeyState), k.wRepeatCount);
                if (k.bKeyDown && k.wVirtualKeyCode == VK_ESCAPE) done = true;
            } else if (r.EventType == MOUSE_EVENT) {
                const MOUSE_EVENT_RECORD& m = r.Event.MouseEvent;
                std::snprintf(line, sizeof line, "mouse at %d,%d buttons %#lx flags %#lx", m.dwMousePosition.X, m.dwMousePosition.Y,
                              static_cast<unsigned long>(m.dwButtonState), static_cast<unsigned long>(m.dwEventFlags));
            } else if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                std::snprintf(line, sizeof line, "resize %dx%d", r.Event.WindowBufferSizeEvent.dwSize.X,
                              r.Event.WindowBufferSizeEvent.dwSize.Y);
            } else {
                std::snprintf(line, sizeof line, "event %u", r.EventType);
            }
            log_line(line + std::string(", size ") + size_of(out));
        }
        if (done) break;
    }
    if (vt_input) write_console(out, "\x1b[?1006l\x1b[?1002l\x1b[?1000l");
    write_console(out, "\x1b[?1049l");
    log_line("end");
    std::fclose(event_log);
    return 0;
}

int pipe(bool binary) {
    if (binary) _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    std::string hex;
    int c;
    while ((c = std::getchar()) != EOF) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x ", c);
        hex += byte;
    }
    std::printf("%s\n", hex.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "screen") == 0) {
        const char* how = argc == 4 ? argv[3] : "";
        return screen(argv[2], std::strcmp(how, "block") != 0, std::strcmp(how, "vt-input") == 0);
    }
    if (argc == 2 && std::strcmp(argv[1], "pipe") == 0) return pipe(true);
    if (argc == 2 && std::strcmp(argv[1], "pipe-text") == 0) return pipe(false);
    std::fprintf(stderr, "usage: console_probe.exe screen LOG [block|vt-input] | pipe | pipe-text\n");
    return 2;
}
