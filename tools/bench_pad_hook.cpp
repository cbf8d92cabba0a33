// Linked into bin/bench_pad/ProjectQuillmar.exe only, never into the product:
// gives that launcher one virtual Xbox controller, attached as soon as its
// gamepad service has SDL running and kept until the process ends. SDL's
// virtual controllers exist only inside the process that attaches them, so
// this is how tools/bench_cpu.sh measures the launcher idle with a controller
// connected. A thread started before wWinMain waits for the service (every
// 20 ms; the windowless modes never start it) and, once the controller is
// attached, ends.
//
// With QUILLMAR_BENCH_PAD_PRESSES set to a file (tools/bench_pad_latency.sh
// sets it), the thread goes on as a player would: it brings the window to the
// front, then presses and releases Y after quiet stretches of varied length,
// up to QUILLMAR_BENCH_PAD_LONGEST seconds (default 60), and measures each
// press from the moment the button is set on the virtual controller to the
// interface's key event for it. The key events are caught on their way into
// the interface library: the link wraps ImGuiIO::AddKeyEvent (-Wl,--wrap) for
// this program only. Y does nothing on the launcher's pages. It writes one
// line per press to the file, then closes the window.
#include "input/gamepad_service.h"
#include "virtual_pads.h"

#include <imgui.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// [SECTION] Key events seen by the interface

// Performance-counter times of the last Y down and up the interface was fed.
std::atomic<long long> y_down_fed_at{0};
std::atomic<long long> y_up_fed_at{0};

long long counter_now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double counter_ms(long long ticks)
{
    static const double per_ms = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return (double)frequency.QuadPart / 1000.0;
    }();
    return (double)ticks / per_ms;
}

}  // namespace

#ifdef __MINGW32__
// ImGuiIO::AddKeyEvent(ImGuiKey, bool), as the link names it; the member's
// object comes first, as it does in the call.
extern "C" void __real__ZN7ImGuiIO11AddKeyEventE8ImGuiKeyb(ImGuiIO* io, ImGuiKey key, bool down);
extern "C" void __wrap__ZN7ImGuiIO11AddKeyEventE8ImGuiKeyb(ImGuiIO* io, ImGuiKey key, bool down)
{
    if (key == ImGuiKey_GamepadFaceUp)
        (down ? y_down_fed_at : y_up_fed_at).store(counter_now());
    __real__ZN7ImGuiIO11AddKeyEventE8ImGuiKeyb(io, key, down);
}
#endif

namespace {

// [SECTION] Presses

HWND own_launcher_window()
{
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, L"ProjectQuillmar", nullptr)) != nullptr) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId() && IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

// Polls done every millisecond for at most bound_ms.
template <typename Done>
bool wait_for(Done done, DWORD bound_ms)
{
    const ULONGLONG deadline = GetTickCount64() + bound_ms;
    while (!done()) {
        if (GetTickCount64() > deadline)
            return false;
        Sleep(1);
    }
    return true;
}

// Varied quiet stretches: short ones in a spread of lengths (each press then
// meets the service at another point of its tick), then the long ones.
std::vector<DWORD> quiet_stretches_ms(DWORD longest_ms)
{
    std::vector<DWORD> stretches;
    unsigned state = 12345;
    for (int i = 0; i < 40; ++i) {
        state = state * 1103515245u + 12345u;
        stretches.push_back(150 + (state >> 8) % 2850);  // 0.15 to 3 s
    }
    for (DWORD ms : {5000ul, 15000ul, 30000ul, 60000ul})
        if (ms <= longest_ms)
            stretches.push_back(ms);
    if (longest_ms > 60000)
        stretches.push_back(longest_ms);
    return stretches;
}

void measure_presses(virtual_pad& pad, const wchar_t* result_path)
{
    FILE* out = _wfopen(result_path, L"wb");
    if (out == nullptr)
        return;
    const wchar_t* longest_text = _wgetenv(L"QUILLMAR_BENCH_PAD_LONGEST");
    const DWORD longest_ms = (longest_text != nullptr ? (DWORD)wcstoul(longest_text, nullptr, 10) : 60) * 1000;

    HWND window = nullptr;
    if (!wait_for([&] { return (window = own_launcher_window()) != nullptr; }, 60000)) {
        fprintf(out, "error: no launcher window within 60 s\n");
        fclose(out);
        return;
    }
    SetForegroundWindow(window);
    if (!wait_for([&] { return GetForegroundWindow() == window; }, 10000)) {
        fprintf(out, "error: the launcher window did not come to the front\n");
        fclose(out);
        PostMessageW(window, WM_CLOSE, 0, 0);
        return;
    }
    Sleep(2000);  // the first frames and the service's first ticks

    for (const DWORD quiet_ms : quiet_stretches_ms(longest_ms)) {
        Sleep(quiet_ms);
        const long long pressed_at = counter_now();
        pad.button(SDL_GAMEPAD_BUTTON_NORTH, true);
        const bool seen = wait_for([&] { return y_down_fed_at.load() > pressed_at; }, 2000);
        const long long fed_at = y_down_fed_at.load();
        Sleep(60);  // a short press, as a thumb makes it
        const long long released_at = counter_now();
        pad.button(SDL_GAMEPAD_BUTTON_NORTH, false);
        const bool release_seen = wait_for([&] { return y_up_fed_at.load() > released_at; }, 2000);
        if (seen)
            fprintf(out, "press after %lu ms quiet: %.2f ms\n", quiet_ms, counter_ms(fed_at - pressed_at));
        else
            fprintf(out, "press after %lu ms quiet: not seen within 2 s\n", quiet_ms);
        if (release_seen)
            fprintf(out, "release: %.2f ms\n", counter_ms(y_up_fed_at.load() - released_at));
        else
            fprintf(out, "release: not seen within 2 s\n");
        fflush(out);
    }
    fprintf(out, "done\n");
    fclose(out);
    PostMessageW(window, WM_CLOSE, 0, 0);
}

// [SECTION] Start

DWORD WINAPI attach_when_service_runs(void*)
{
    while (!gamepad_service_ready())
        Sleep(20);
    // Kept for the whole run: detaching it would tell the service it was removed.
    static virtual_pad* const pad = new virtual_pad(xbox_one_pad);
    if (const wchar_t* result_path = _wgetenv(L"QUILLMAR_BENCH_PAD_PRESSES"))
        measure_presses(*pad, result_path);
    return 0;
}

struct start_at_load {
    start_at_load()
    {
        HANDLE thread = CreateThread(nullptr, 0, attach_when_service_runs, nullptr, 0, nullptr);
        if (thread != nullptr)
            CloseHandle(thread);
    }
} const started;

}  // namespace
