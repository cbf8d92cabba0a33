// Benchmark of the gamepad service's cost: the service with two virtual pads
// attached (an Xbox controller and a DualSense, one with a stick moving
// slowly, as a resting hand does), its process's CPU time over a number of
// seconds, as a share of one core, and its ticks a second.
//
//   wine build/bin/bench_gamepad.exe [SECONDS]      (default 10)
#include "input/gamepad_service.h"
#include "virtual_pads.h"

#include <cstdio>
#include <cstdlib>
#include <windows.h>

static double process_cpu_seconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto seconds = [](FILETIME t) {
        return (double)(((unsigned long long)t.dwHighDateTime << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

int wmain(int argc, wchar_t** argv)
{
    const int seconds = argc > 1 ? _wtoi(argv[1]) : 10;
    const std::string error = start_service_for_pads();
    if (!error.empty()) {
        fprintf(stderr, "bench_gamepad: %s\n", error.c_str());
        return 1;
    }
    virtual_pad xbox(xbox_one_pad);
    virtual_pad ps(dualsense_pad);
    if (!wait_until([] { return gamepad_description().find(", ") != std::string::npos; })) {
        fprintf(stderr, "bench_gamepad: the pads were not opened\n");
        return 1;
    }
    const GamepadNews news_before = gamepad_news();
    const double cpu_before = process_cpu_seconds();
    const ULONGLONG start = GetTickCount64();
    // Stick jitter near the centre, every 100 ms: what the interface is never fed.
    for (int step = 0; GetTickCount64() - start < (ULONGLONG)seconds * 1000; ++step) {
        xbox.axis(SDL_GAMEPAD_AXIS_LEFTX, (int16_t)((step % 7) * 150 - 450));
        Sleep(100);
    }
    const double wall = (double)(GetTickCount64() - start) / 1000.0;
    const double cpu = process_cpu_seconds() - cpu_before;
    const GamepadNews news = gamepad_news();
    printf("gamepad service, 2 pads, %.1f s: CPU %.3f s = %.2f %% of one core; interface woken for input %u times\n",
           wall, cpu, 100.0 * cpu / wall, news.input - news_before.input);
    return 0;
}
