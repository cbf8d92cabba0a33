// Measures the CPU cost of one interface frame without a GPU: input,
// draw_screen with the Home page and with the Install page's progress view,
// and ImGui::Render, over a few thousand frames. CPU time of this thread,
// so other work on the machine does not count.
//
//   bench_frame.exe [FRAMES] [SCRATCH_FOLDER]
#include "install/install_job.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "screens/screen.h"
#include "screens/status_line.h"
#include "host/window.h"
#include "test_files.h"
#include "xdvdfs_image.h"

#include <cstdio>
#include <imgui.h>
#include <windows.h>
#include <shellapi.h>

static double thread_cpu_seconds()
{
    FILETIME created, ended, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return (double)(((unsigned long long)t.dwHighDateTime << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

static double wall_seconds()
{
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return (double)now.QuadPart / (double)frequency.QuadPart;
}

struct frame_cost {
    double cpu_ms;
    double wall_ms;
};

static frame_cost run_frames(int frames)
{
    ImGuiIO& io = ImGui::GetIO();
    const double start = thread_cpu_seconds();
    const double wall_start = wall_seconds();
    for (int i = 0; i < frames; ++i) {
        io.DisplaySize = ImVec2(1112, 673);
        io.DeltaTime = 1.0f / 60.0f;
        io.AddMousePosEvent(600.0f + (float)(i % 200), 300.0f);  // some input every frame
        ImGui::NewFrame();
        draw_screen(PadFrame());  // no pad, as on a machine without one
        ImGui::Render();
    }
    return {(thread_cpu_seconds() - start) / frames * 1000.0, (wall_seconds() - wall_start) / frames * 1000.0};
}

int wmain()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    const int frames = count > 1 ? _wtoi(arguments[1]) : 3000;
    const std::wstring scratch = count > 2 ? std::wstring(arguments[2]) : make_scratch_folder(L"bench-frame");

    create_interface_library();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);  // no renderer: build the atlas here

    current_page = Home;
    run_frames(100);  // warm-up
    const frame_cost home = run_frames(frames);

    // A real install in progress for the progress view: a large sparse image.
    std::vector<tree_item> tree = {tree_file("default.xex", "xex")};
    for (int i = 0; i < 16; ++i) {
        tree_item filler;
        filler.name = "filler" + std::to_string(i);
        filler.zero_size = 1ull << 30;
        tree.push_back(filler);
    }
    const std::wstring image = path_join(scratch, L"big.iso");
    if (!write_tree_image_file(image, tree).empty()) {
        fprintf(stderr, "bench_frame: cannot write the image\n");
        return 1;
    }
    if (!start_install(image, scratch)) {
        fprintf(stderr, "bench_frame: an install is already running\n");
        return 1;
    }
    current_page = Install;
    run_frames(100);
    const frame_cost install = run_frames(frames);
    const bool still_running =
        current_install_job() != nullptr && current_install_job()->install_status.load() == JobState::Running;
    cancel_install_and_wait();
    DeleteFileW(image.c_str());

    printf("interface frame over %d frames (goal: under 0.3 ms of CPU)\n", frames);
    printf("                                 thread CPU    wall clock\n");
    printf("  Home page:                     %.3f ms     %.3f ms\n", home.cpu_ms, home.wall_ms);
    printf("  Install page, progress view:   %.3f ms     %.3f ms%s\n", install.cpu_ms, install.wall_ms,
           still_running ? "" : "  (the install ended early)");
    ImGui::DestroyContext();
    return 0;
}
