#include "launcher_window.h"

#include "platform/folders.h"
#include "platform/path_rules.h"
#include "resources/resource_ids.h"
#include "test_files.h"

#include <cstdlib>

std::wstring isolated_launcher(const std::wstring& name)
{
    // Outside the temporary folder, which the launcher rightly refuses to
    // install into.
    const std::wstring folder = L"C:\\quillmar-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"\\" + name;
    remove_completely(folder);
    create_directories(extended_length_path(folder));
    const std::wstring program = path_join(folder, L"ProjectQuillmar.exe");
    CopyFileW(path_join(launcher_folder(), L"ProjectQuillmar.exe").c_str(), program.c_str(), FALSE);
    return program;
}

started_process start_program(const std::wstring& program, const std::wstring& arguments, const std::wstring& folder)
{
    started_process started;
    std::wstring command_line = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(program.c_str(), &command_line[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info))
        return started;
    CloseHandle(info.hThread);
    started.process = info.hProcess;
    started.id = info.dwProcessId;
    return started;
}

bool wait_for_exit(started_process& process, DWORD timeout_ms, DWORD& exit_code)
{
    if (process.process == nullptr || WaitForSingleObject(process.process, timeout_ms) != WAIT_OBJECT_0)
        return false;
    GetExitCodeProcess(process.process, &exit_code);
    return true;
}

void end_process(started_process& process)
{
    if (process.process == nullptr)
        return;
    if (WaitForSingleObject(process.process, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process.process, 99);
        WaitForSingleObject(process.process, 10000);
    }
    CloseHandle(process.process);
    process.process = nullptr;
}

DWORD close_and_wait(started_process& process, HWND window, DWORD timeout_ms)
{
    PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD exit_code = 999;
    if (!wait_for_exit(process, timeout_ms, exit_code))
        exit_code = 999;
    end_process(process);
    return exit_code;
}

DWORD open_and_close_launcher(const std::wstring& arguments, const std::wstring& folder, DWORD timeout_ms,
                              bool& window_opened)
{
    const std::wstring program = isolated_launcher(L"opened-and-closed");
    started_process launcher = start_program(program, arguments, folder);
    const HWND window = wait_for_launcher_window(launcher.id, timeout_ms);
    window_opened = window != nullptr;
    return close_and_wait(launcher, window, timeout_ms);
}

namespace {
struct window_search {
    DWORD process_id;  // 0: any process
    std::vector<HWND> found;
};

BOOL CALLBACK collect_launcher_window(HWND window, LPARAM context)
{
    window_search* search = reinterpret_cast<window_search*>(context);
    wchar_t class_name[64] = {};
    GetClassNameW(window, class_name, 64);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (std::wstring(class_name) == quillmar_window_class && IsWindowVisible(window) &&
        (search->process_id == 0 || owner == search->process_id))
        search->found.push_back(window);
    return TRUE;
}
}  // namespace

std::vector<HWND> launcher_windows()
{
    window_search search = {0, {}};
    EnumWindows(collect_launcher_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND wait_for_launcher_window(DWORD process_id, DWORD timeout_ms)
{
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    while (GetTickCount64() < deadline) {
        window_search search = {process_id, {}};
        EnumWindows(collect_launcher_window, reinterpret_cast<LPARAM>(&search));
        if (!search.found.empty())
            return search.found[0];
        Sleep(20);
    }
    return nullptr;
}

screen_pixels capture_client(HWND window)
{
    screen_pixels pixels;
    RECT client = {};
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    pixels.width = client.right;
    pixels.height = client.bottom;
    if (pixels.width <= 0 || pixels.height <= 0)
        return pixels;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pixels.width;
    info.bmiHeader.biHeight = -pixels.height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, pixels.width, pixels.height, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    pixels.bgra.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + (size_t)pixels.width * pixels.height);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

bool save_bmp(const screen_pixels& pixels, const std::wstring& path)
{
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = pixels.width;
    header.biHeight = -pixels.height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    const DWORD data_size = (DWORD)(pixels.bgra.size() * 4);
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + data_size;
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(out, &file, sizeof file, &written, nullptr) && WriteFile(out, &header, sizeof header, &written, nullptr) &&
              WriteFile(out, pixels.bgra.data(), data_size, &written, nullptr);
    CloseHandle(out);
    return ok;
}

bool wait_for_drawn_client(HWND window, DWORD timeout_ms, screen_pixels& pixels)
{
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    while (GetTickCount64() < deadline) {
        pixels = capture_client(window);
        bool varied = false;
        for (uint32_t pixel : pixels.bgra)
            if ((pixel & 0xFFFFFF) != (pixels.bgra[0] & 0xFFFFFF)) {
                varied = true;
                break;
            }
        if (varied)
            return true;
        Sleep(50);
    }
    return false;
}

void click_client(HWND window, int x, int y)
{
    const LPARAM position = MAKELPARAM(x, y);
    PostMessageW(window, WM_MOUSEMOVE, 0, position);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, position);
    PostMessageW(window, WM_LBUTTONUP, 0, position);
}

static void channels(uint32_t pixel, int& r, int& g, int& b)
{
    b = pixel & 0xFF;
    g = (pixel >> 8) & 0xFF;
    r = (pixel >> 16) & 0xFF;
}

bool is_accent_red(uint32_t pixel)
{
    int r, g, b;
    channels(pixel, r, g, b);
    return r > 180 && g < 70 && b < 70;  // (215, 25, 32) and its hover shade
}

bool is_button_grey(uint32_t pixel)
{
    int r, g, b;
    channels(pixel, r, g, b);
    return std::abs(r - 230) <= 6 && std::abs(g - 230) <= 6 && std::abs(b - 235) <= 6;
}
