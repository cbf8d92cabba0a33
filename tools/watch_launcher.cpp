// Runs the launcher for the run script without a user:
//
//   watch_launcher.exe TIMEOUT_SECONDS PROGRAM [ARGUMENTS...]
//       runs a windowless mode to its end, printing and closing every message
//       box it shows; exits with the program's exit code, 99 past the bound.
//   watch_launcher.exe --screenshot SECONDS IMAGE.bmp PROGRAM
//       opens the launcher window, saves its client area after SECONDS,
//       closes the window and exits with the launcher's exit code.
//   watch_launcher.exe --cpu-states SECONDS IMAGE PROGRAM
//       for tools/bench_cpu.sh: takes the launcher window through idle in
//       front, idle behind another window, minimised and installing IMAGE,
//       then runs PROGRAM --extract-iso IMAGE alone. Around each stretch of
//       SECONDS it prints "measure NAME" and "done NAME BYTES" (the data
//       extracted meanwhile), for the script to read the CPU time; its other
//       lines start with "#".
//   watch_launcher.exe --cpu-idle-states SECONDS PROGRAM
//       the same for the three idle states alone, then closes the window.
#include "launcher_window.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "process_watch.h"
#include "test_files.h"

#include <cstdio>
#include <string>
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

// [SECTION] Screenshot

static int screenshot_run(unsigned long seconds, const wchar_t* image, const wchar_t* program)
{
    started_process launcher = start_program(program, L"");
    const HWND window = wait_for_launcher_window(launcher.id, 60000);
    if (window == nullptr) {
        fprintf(stderr, "watch_launcher: no launcher window appeared within 60 s\n");
        end_process(launcher);
        return 99;
    }
    Sleep(seconds * 1000);
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(launcher.process, &memory, sizeof memory))
        printf("working set after start-up: %.1f MiB (peak %.1f MiB)\n", memory.WorkingSetSize / 1048576.0,
               memory.PeakWorkingSetSize / 1048576.0);
    screen_pixels pixels;
    if (!wait_for_drawn_client(window, 30000, pixels) || !save_bmp(pixels, image))
        fprintf(stderr, "watch_launcher: could not save the window's picture\n");
    PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD exit_code = 99;
    if (!wait_for_exit(launcher, 60000, exit_code))
        fprintf(stderr, "watch_launcher: the launcher did not end within 60 s after closing its window\n");
    end_process(launcher);
    return (int)exit_code;
}

// [SECTION] CPU states

// Every byte of the files below folder.
static unsigned long long folder_bytes(const std::wstring& folder)
{
    unsigned long long total = 0;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            total += folder_bytes(path_join(folder, name));
        else
            total += ((unsigned long long)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return total;
}

static void say(const char* format, const std::string& name, unsigned long long bytes = 0)
{
    printf(format, name.c_str(), bytes);
    fflush(stdout);
}

// Lets the state take hold, then one measured stretch.
static void measure(const std::string& name, unsigned long seconds, const std::wstring& output_folder)
{
    Sleep(2000);
    const unsigned long long before = output_folder.empty() ? 0 : folder_bytes(output_folder);
    say("measure %s\n", name);
    Sleep(seconds * 1000);
    const unsigned long long after = output_folder.empty() ? 0 : folder_bytes(output_folder);
    say("done %s %llu\n", name, after - before);
}

static bool wait_for_data(const std::wstring& folder, DWORD timeout_ms)
{
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    while (GetTickCount64() < deadline) {
        if (folder_bytes(folder) > 0)
            return true;
        Sleep(10);
    }
    return false;
}

// The large image the install and the extraction copy from: default.xex and
// sparse zero files, cheap to make and long enough to copy.
static bool make_large_image(const std::wstring& image, int gibibytes)
{
    if (path_exists(image))
        return true;
    std::vector<tree_item> tree = {tree_file("default.xex", pattern_bytes(1 << 20, 3))};
    for (int i = 0; i < gibibytes; ++i) {
        tree_item filler;
        filler.name = "filler" + std::to_string(i) + ".bin";
        filler.zero_size = 1ull << 30;
        tree.push_back(filler);
    }
    const std::string error = write_tree_image_file(image, tree);
    if (!error.empty())
        fprintf(stderr, "watch_launcher: cannot write %s: %s\n", wide_to_utf8(image).c_str(), error.c_str());
    return error.empty();
}

// The launcher on its Install page, drawn; nullptr (and the launcher ended) when
// no window was drawn within 60 s.
static HWND start_measured_launcher(const std::wstring& program, started_process& launcher)
{
    launcher = start_program(program, L"--page install", parent_path(program));
    const HWND window = wait_for_launcher_window(launcher.id, 60000);
    screen_pixels pixels;
    if (window == nullptr || !wait_for_drawn_client(window, 60000, pixels)) {
        fprintf(stderr, "watch_launcher: no drawn launcher window within 60 s\n");
        end_process(launcher);
        return nullptr;
    }
    return window;
}

// Idle in front, behind a covering window and minimised; restored and in front after.
static void measure_idle_states(HWND window, unsigned long seconds)
{
    SetForegroundWindow(window);
    measure("idle-front", seconds, std::wstring());

    {
        RECT area = {};
        GetWindowRect(window, &area);
        covering_window cover(area);
        printf("# covered: %s\n", cover.window != nullptr && GetForegroundWindow() == cover.window
                                      ? "the cover is in front"
                                      : "the cover is NOT in front");
        measure("idle-behind", seconds, std::wstring());
    }

    ShowWindow(window, SW_MINIMIZE);
    printf("# minimised: %s\n", IsIconic(window) ? "yes" : "NO");
    measure("minimised", seconds, std::wstring());

    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
}

static int cpu_idle_states_run(unsigned long seconds, const std::wstring& program)
{
    started_process launcher;
    const HWND window = start_measured_launcher(program, launcher);
    if (window == nullptr)
        return 99;
    measure_idle_states(window, seconds);
    PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD exit_code = 99;
    if (!wait_for_exit(launcher, 60000, exit_code))
        fprintf(stderr, "watch_launcher: the launcher did not end within 60 s after closing its window\n");
    end_process(launcher);
    fflush(stdout);
    return (int)exit_code;
}

static int cpu_states_run(unsigned long seconds, const std::wstring& image, const std::wstring& program)
{
    if (!make_large_image(image, 32))
        return 99;
    const std::wstring folder = parent_path(program);
    const std::wstring staging = path_join(folder, L"game.partial");
    started_process launcher;
    const HWND window = start_measured_launcher(program, launcher);
    if (window == nullptr)
        return 99;
    measure_idle_states(window, seconds);

    // Both extractions start with nothing left to write back from before.
    run_host_command("/bin/sync");
    const std::string chosen = choose_image_in_launcher(launcher, window, image, 1.0f, 60000);
    if (!chosen.empty() || !wait_for_data(staging, 60000)) {
        fprintf(stderr, "watch_launcher: the install did not start: %s\n", chosen.c_str());
        end_process(launcher);
        return 99;
    }
    measure("installing", seconds, staging);
    printf("# still installing at the end: %s\n", path_exists(staging) ? "yes" : "NO (the image is too small)");

    const ULONGLONG closed_at = GetTickCount64();
    PostMessageW(window, WM_CLOSE, 0, 0);
    ULONGLONG window_gone_at = 0;
    DWORD exit_code = 99;
    while (GetTickCount64() - closed_at < 120000) {
        if (window_gone_at == 0 && !IsWindow(window))
            window_gone_at = GetTickCount64();
        if (WaitForSingleObject(launcher.process, 5) == WAIT_OBJECT_0)
            break;
    }
    const ULONGLONG ended_at = GetTickCount64();
    if (!wait_for_exit(launcher, 0, exit_code))
        fprintf(stderr, "watch_launcher: the launcher did not end within 120 s of closing its window\n");
    if (window_gone_at == 0)
        window_gone_at = ended_at;
    printf("# closed during the install: window gone after %llu ms, process ended after %llu ms, exit code %lu\n",
           window_gone_at - closed_at, ended_at - closed_at, exit_code);
    end_process(launcher);
    fflush(stdout);

    const std::wstring output = path_join(folder, L"extract-alone");
    remove_completely(output);
    run_host_command("/bin/sync");
    started_process extraction =
        start_program(program, L"--extract-iso \"" + image + L"\" \"" + output + L"\"", folder);
    if (!wait_for_data(output, 60000)) {
        fprintf(stderr, "watch_launcher: the extraction alone did not start\n");
        end_process(extraction);
        return 99;
    }
    measure("extract-alone", seconds, output);
    printf("# extraction still running at the end: %s\n",
           WaitForSingleObject(extraction.process, 0) == WAIT_TIMEOUT ? "yes" : "NO (the image is too small)");
    end_process(extraction);
    remove_completely(output);
    remove_completely(staging);
    fflush(stdout);
    return (int)exit_code;
}

// [SECTION] Entry

int wmain()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments != nullptr && count >= 5 && std::wstring(arguments[1]) == L"--screenshot")
        return screenshot_run(wcstoul(arguments[2], nullptr, 10), arguments[3], arguments[4]);
    if (arguments != nullptr && count >= 5 && std::wstring(arguments[1]) == L"--cpu-states")
        return cpu_states_run(wcstoul(arguments[2], nullptr, 10), arguments[3], arguments[4]);
    if (arguments != nullptr && count >= 4 && std::wstring(arguments[1]) == L"--cpu-idle-states")
        return cpu_idle_states_run(wcstoul(arguments[2], nullptr, 10), arguments[3]);
    if (arguments == nullptr || count < 3) {
        fprintf(stderr,
                "usage: watch_launcher TIMEOUT_SECONDS PROGRAM [ARGUMENTS...]\n"
                "       watch_launcher --screenshot SECONDS IMAGE.bmp PROGRAM\n"
                "       watch_launcher --cpu-states SECONDS IMAGE PROGRAM\n"
                "       watch_launcher --cpu-idle-states SECONDS PROGRAM\n");
        return 2;
    }
    const unsigned long timeout_ms = wcstoul(arguments[1], nullptr, 10) * 1000;
    std::wstring command_line = L"\"" + std::wstring(arguments[2]) + L"\"";
    for (int i = 3; i < count; ++i)
        command_line += L" \"" + std::wstring(arguments[i]) + L"\"";
    const watched_run run = run_and_close_boxes(arguments[2], command_line, timeout_ms);
    if (!run.started) {
        fprintf(stderr, "watch_launcher: cannot start the program\n");
        return 2;
    }
    for (const message_box_seen& box : run.boxes)
        printf("message box \"%s\": %s\n", wide_to_utf8(box.caption).c_str(), wide_to_utf8(box.text).c_str());
    if (!run.finished)
        fprintf(stderr, "watch_launcher: the program did not end within %lu s and was stopped\n", timeout_ms / 1000);
    fflush(stdout);
    return (int)run.exit_code;
}
