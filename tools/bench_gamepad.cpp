// Benchmark of the gamepad service's cost: this process's CPU time over a
// number of seconds, as a share of one core, thread by thread, and the
// service's ticks a second, in one of these cases (the service told, as the
// launcher's frame loop tells it, that its window is in front, unless the
// case says otherwise):
//   pads2   the service with two virtual pads (an Xbox controller and a
//           DualSense, one with a stick moving slowly, as a resting hand does)
//   busy    the same two pads, the stick's value changing every 4 ms, as a
//           real controller's reports do with a hand resting on it
//   inuse   the same two pads, a button held: the pads in use
//   behind  the same two pads, the window not in front
//   pads1   the same with the Xbox controller alone
//   pads0   the service with no pad
//   timer   no SDL at all: a thread doing nothing but the service's wait at
//           its tick for the window in front and a quiet pad (the
//           high-resolution waitable timer armed once per tick, and the
//           wake-up; the floor the service's pacing costs under this system)
//   pump    no service: SDL started on this thread with the service's hints,
//           its event queue drained (what a tick asks of SDL besides the
//           reads) back to back, without waiting; prints the CPU time of one
//           drain, with no pad (SDL's own share of a tick, free of the pacing)
// The main thread only drives the pads and sleeps; the service's share is
// every other thread's (its own and those SDL and the system start for it).
// What the wineserver spends on the process's behalf is outside the process:
// tools/bench_gamepad.sh measures it beside these figures, between the line
// "measure" this program prints when the measured stretch begins and its
// last line.
//
//   wine build/bin/bench_gamepad.exe [SECONDS] [pads2|busy|inuse|behind|pads1|pads0|timer|pump]   (default 10 pads2)
#include "input/gamepad_pacing.h"
#include "input/gamepad_service.h"
#include "virtual_pads.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <windows.h>
// After windows.h.
#include <tlhelp32.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// [SECTION] Thread times
// [SECTION] Cases
// [SECTION] Main

// -----------------------------------------------------------------------------
// [SECTION] Thread times
// -----------------------------------------------------------------------------

static double seconds_of(FILETIME t)
{
    return (double)(((unsigned long long)t.dwHighDateTime << 32) | t.dwLowDateTime) / 1e7;
}

static double process_cpu_seconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return seconds_of(kernel) + seconds_of(user);
}

struct ThreadTime {
    std::string name;
    double cpu = 0;
};

static std::string thread_name(HANDLE thread)
{
    // Looked up at run time: older Windows versions lack it.
    using get_description_fn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    static const auto get_description = reinterpret_cast<get_description_fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    std::string name;
    PWSTR text = nullptr;
    if (get_description != nullptr && SUCCEEDED(get_description(thread, &text)) && text != nullptr) {
        for (const wchar_t* c = text; *c != 0; ++c)
            name += *c < 128 ? (char)*c : '?';
        LocalFree(text);
    }
    return name;
}

// CPU seconds of every thread of this process, by thread id.
static std::map<DWORD, ThreadTime> thread_times()
{
    std::map<DWORD, ThreadTime> times;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return times;
    THREADENTRY32 entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId())
            continue;
        HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        if (thread == nullptr)
            continue;
        FILETIME created, exited, kernel, user;
        if (GetThreadTimes(thread, &created, &exited, &kernel, &user))
            times[entry.th32ThreadID] = ThreadTime{thread_name(thread), seconds_of(kernel) + seconds_of(user)};
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return times;
}

// -----------------------------------------------------------------------------
// [SECTION] Cases
// -----------------------------------------------------------------------------

// The service's wait alone, on a thread of its own; counts its ticks.
static std::atomic<uint32_t> bare_ticks{0};

static void bare_timer_thread()
{
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    for (;;) {
        LARGE_INTEGER due;
        due.QuadPart = -(LONGLONG)pad_tick_ready_ms * 10000;  // relative, in 100 ns units
        if (timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
            HANDLE handles[2] = {timer, wake};
            WaitForMultipleObjects(wake != nullptr ? 2 : 1, handles, FALSE, gamepad_wait_bound_ms(pad_tick_ready_ms));
        } else {
            Sleep(pad_tick_ready_ms);
        }
        bare_ticks.fetch_add(1);
    }
}

// CPU seconds of the calling thread.
static double this_thread_cpu_seconds()
{
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    return seconds_of(kernel) + seconds_of(user);
}

// SDL's queue drained back to back on this thread for about the given seconds.
static int pump_case(int seconds)
{
    apply_gamepad_hints();
    if (!SDL_Init(SDL_INIT_GAMEPAD)) {
        fprintf(stderr, "bench_gamepad: SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    keep_only_device_events();
    SDL_Event event;
    for (int i = 0; i < 100; ++i)  // SDL's first detections
        while (SDL_PollEvent(&event)) {
        }
    const double cpu_before = this_thread_cpu_seconds();
    const ULONGLONG start = GetTickCount64();
    long drains = 0;
    while (GetTickCount64() - start < (ULONGLONG)seconds * 1000) {
        for (int i = 0; i < 100; ++i, ++drains)
            while (SDL_PollEvent(&event)) {
            }
    }
    const double cpu = this_thread_cpu_seconds() - cpu_before;
    printf("SDL queue drained %ld times back to back: %.1f us of CPU each; at 250 a second %.2f %% of one core\n",
           drains, 1e6 * cpu / (double)drains, 100.0 * 250.0 * cpu / (double)drains);
    fflush(stdout);
    ExitProcess(0);
}

static uint32_t ticks_now(bool bare)
{
    return bare ? bare_ticks.load() : gamepad_news().ticks;
}

// -----------------------------------------------------------------------------
// [SECTION] Main
// -----------------------------------------------------------------------------

int wmain(int argc, wchar_t** argv)
{
    const int seconds = argc > 1 ? _wtoi(argv[1]) : 10;
    const std::wstring mode = argc > 2 ? argv[2] : L"pads2";
    const bool bare = mode == L"timer";
    if (mode == L"pump")
        return pump_case(seconds);
    int pad_count = 0;
    const bool busy = mode == L"busy";
    const bool in_use = mode == L"inuse";
    const bool behind = mode == L"behind";
    if (mode == L"pads2" || busy || in_use || behind)
        pad_count = 2;
    else if (mode == L"pads1")
        pad_count = 1;
    else if (mode != L"pads0" && !bare) {
        fprintf(stderr, "bench_gamepad: unknown case '%ls' (pads2, busy, inuse, behind, pads1, pads0, timer or pump)\n",
                mode.c_str());
        return 2;
    }
    if (seconds < 1) {
        fprintf(stderr, "bench_gamepad: SECONDS must be 1 or more\n");
        return 2;
    }

    std::unique_ptr<virtual_pad> xbox, ps;
    if (bare) {
        std::thread(bare_timer_thread).detach();
    } else {
        const std::string error = start_service_for_pads();
        if (!error.empty()) {
            fprintf(stderr, "bench_gamepad: %s\n", error.c_str());
            return 1;
        }
        // As the launcher's frame loop tells it.
        set_gamepad_interface_in_front(!behind);
        if (pad_count >= 1)
            xbox = std::make_unique<virtual_pad>(xbox_one_pad);
        if (pad_count >= 2)
            ps = std::make_unique<virtual_pad>(dualsense_pad);
        const size_t commas = pad_count == 2 ? 1 : 0;
        const bool opened = wait_until([&] {
            const std::string text = gamepad_description();
            size_t found = 0;
            for (size_t at = text.find(", "); at != std::string::npos; at = text.find(", ", at + 1))
                ++found;
            return pad_count == 0 ? text.empty() : !text.empty() && found == commas;
        });
        if (!opened) {
            fprintf(stderr, "bench_gamepad: the pads were not opened\n");
            return 1;
        }
        if (in_use)
            ps->button(SDL_GAMEPAD_BUTTON_DPAD_DOWN, true);
    }
    // SDL's and the system's helper threads start during the first ticks.
    Sleep(2000);

    printf("measure\n");
    fflush(stdout);
    const DWORD main_thread = GetCurrentThreadId();
    const std::map<DWORD, ThreadTime> threads_before = thread_times();
    const GamepadNews news_before = bare ? GamepadNews() : gamepad_news();
    const uint32_t ticks_before = ticks_now(bare);
    const double cpu_before = process_cpu_seconds();
    const ULONGLONG start = GetTickCount64();
    // Stick jitter near the centre, every 100 ms (every 4 ms when busy): what
    // the interface is never fed.
    for (int step = 0; GetTickCount64() - start < (ULONGLONG)seconds * 1000; ++step) {
        if (xbox)
            xbox->axis(SDL_GAMEPAD_AXIS_LEFTX, (int16_t)((step % 7) * 150 - 450));
        Sleep(busy ? 4 : 100);
    }
    const double wall = (double)(GetTickCount64() - start) / 1000.0;
    const double cpu = process_cpu_seconds() - cpu_before;
    const uint32_t ticks = ticks_now(bare) - ticks_before;
    const std::map<DWORD, ThreadTime> threads_after = thread_times();

    const char* what = bare             ? "the service's wait alone, no SDL"
                       : busy           ? "gamepad service, 2 pads, a stick changing every 4 ms"
                       : in_use         ? "gamepad service, 2 pads, a button held"
                       : behind         ? "gamepad service, 2 pads, the window behind"
                       : pad_count == 2 ? "gamepad service, 2 pads"
                       : pad_count == 1 ? "gamepad service, 1 pad"
                                        : "gamepad service, no pad";
    double service_cpu = 0;
    for (const auto& [id, after] : threads_after) {
        const auto before = threads_before.find(id);
        const double used = after.cpu - (before != threads_before.end() ? before->second.cpu : 0.0);
        if (id != main_thread)
            service_cpu += used;
        if (used > 0)
            printf("  thread %5lu %-24s %6.2f %%\n", (unsigned long)id,
                   id == main_thread ? "(main: drives the pads)"
                                     : (after.name.empty() ? "(unnamed)" : after.name.c_str()),
                   100.0 * used / wall);
    }
    printf(
        "%s, %.1f s: process CPU %.3f s = %.2f %% of one core; without the main thread %.2f %%; %.1f ticks a "
        "second",
        what, wall, cpu, 100.0 * cpu / wall, 100.0 * service_cpu / wall, ticks / wall);
    if (!bare) {
        const GamepadNews news = gamepad_news();
        printf("; interface woken for input %u times", news.input - news_before.input);
    }
    printf("\n");
    fflush(stdout);
    // The service thread is never joined: end here rather than in SDL's teardown.
    ExitProcess(0);
}
