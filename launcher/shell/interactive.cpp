#include "shell/interactive.h"

#include "install/game_folder.h"
#include "install/install_job.h"
#include "platform/settings.h"
#include "resources/resource_ids.h"
#include "screens/job_outcomes.h"
#include "screens/pages.h"
#include "screens/screen.h"
#include "screens/status_line.h"
#include "shell/window.h"
#include "shell/window_rules.h"
#include "update/rebuild.h"

#include <imgui.h>
#include <imgui_impl_dx11.h>
#include <imgui_impl_win32.h>
#include <objbase.h>
#include <string>
#include <vector>

// Drains the thread's queue; false once WM_QUIT was among the messages.
static bool pump_messages()
{
    bool quit = false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT)
            quit = true;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return !quit;
}

int run_interactive_mode(int argument_count, wchar_t** arguments)
{
    // The self-update handshake (waiting for a predecessor, removing its
    // ".old" file) takes its place here, before the single-instance test.

    CreateMutexW(nullptr, TRUE, L"ProjectQuillmarLauncher");  // held until the process ends
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (HWND running = FindWindowW(quillmar_window_class, nullptr))
            SetForegroundWindow(running);
        return 0;
    }

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (!start_window_and_renderer())
        return 1;
    launcher_settings = load_settings();
    // The gamepad service starts here.
    refresh_game_state();
    current_page = game_root.empty() ? Install : Home;
    std::vector<std::wstring> argument_list(arguments, arguments + argument_count);
    const int requested = page_option(argument_list);
    if (requested >= 0)
        current_page = (Page)requested;

    while (pump_messages()) {
        apply_pending_resize();
        // Finishing an installed update and the update triggers come here,
        // before the build outcome, when the self-update is built.
        take_job_outcomes();
        ImGui_ImplDX11_NewFrame();
        ImGui_ImplWin32_NewFrame();
        // The gamepad feed comes here, before NewFrame.
        ImGui::NewFrame();
        draw_screen();
        ImGui::Render();
        render_and_present();
    }

    cancel_install_and_wait();
    stop_interface_library();
    return 0;
}
