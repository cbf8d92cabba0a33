/*
 * Starts real launchers from a test and works them from outside, through window messages and
 * captures of the screen. A test copies the launcher into a folder of its own, starts it and finds
 * its window by class and process; it then reads pixels to learn what is shown and posts clicks
 * where a button's colour was found. Captures show whatever covers the window too, and the
 * searches for buttons depend on the scale the caller passes. A started process keeps its handle
 * until end_process closes it, which also ends a launcher that is still running.
 */
#include "launcher_window.h"

#include "platform/folders.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "process_watch.h"
#include "host/window.h"
#include "test_files.h"

#include <cstdlib>

#include <shellapi.h>
#include <shlobj.h>

std::wstring isolated_launcher(const std::wstring& name)
{
    // Outside the temporary folder, which the launcher rightly refuses to
    // install into.
    const std::wstring folder = L"C:\\quillmar-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"\\" + name;
    // The same name used twice in one process means the same folder, so what an earlier launcher
    // left there is cleared first.
    remove_completely(folder);
    create_directories(extended_length_path(folder));
    const std::wstring program = path_join(folder, L"ProjectQuillmar.exe");
    CopyFileW(path_join(launcher_folder(), L"ProjectQuillmar.exe").c_str(), program.c_str(), FALSE);
    // No update check of its own: the tests that want one lay out where it asks.
    write_whole_file(path_join(folder, L"settings.ini"), "[launcher]\r\ncheck_updates=0\r\n");
    return program;
}

// An empty folder starts the program in the test's own current directory. When the start fails,
// the result is returned as it was made, without a process.
started_process start_program(const std::wstring& program, const std::wstring& arguments, const std::wstring& folder)
{
    started_process started;
    std::wstring command_line = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant. The quotes around the program keep a path with spaces in one argument.
    if (!CreateProcessW(program.c_str(), &command_line[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info))
        return started;
    // Only the process handle is kept; the caller gives it back through end_process.
    CloseHandle(info.hThread);
    started.process = info.hProcess;
    started.id = info.dwProcessId;
    return started;
}

// exit_code is written only when the result is true, and the handle stays open either way.
bool wait_for_exit(started_process& process, DWORD timeout_ms, DWORD& exit_code)
{
    if (process.process == nullptr || WaitForSingleObject(process.process, timeout_ms) != WAIT_OBJECT_0)
        return false;
    GetExitCodeProcess(process.process, &exit_code);
    return true;
}

// May be called again for the same process, since the handle is null after the first call. A
// process that had to be stopped has exit code 99.
void end_process(started_process& process)
{
    if (process.process == nullptr)
        return;
    if (WaitForSingleObject(process.process, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process.process, 99);
        // TerminateProcess returns before the process is gone; the wait lets its files be released
        // before the test goes on.
        WaitForSingleObject(process.process, 10000);
    }
    CloseHandle(process.process);
    process.process = nullptr;
}

// Returns the launcher's own exit code, or 999 when it did not end in time and was stopped. The
// process handle is closed in both cases.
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
    // The search for the window and the wait for the end each get the whole timeout_ms, so the
    // call can take about twice that.
    return close_and_wait(launcher, window, timeout_ms);
}

namespace {
// Passed through EnumWindows as its LPARAM: it carries the process wanted in and the windows found
// out.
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
    // TRUE keeps the enumeration going, so that every matching window is collected and not just
    // the first.
    return TRUE;
}
}  // namespace

std::vector<HWND> launcher_windows()
{
    window_search search = {0, {}};
    EnumWindows(collect_launcher_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Looks about every 20 ms and returns null when the time is up. A timeout of 0 returns null
// without looking once.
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
    // A minimized window has no client area, and for a window that is gone the rectangle stays
    // zero; both give a capture without pixels, which callers must expect.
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
    // GDI may still hold the copy back in its batch, and the bits are read directly below, so it
    // has to be carried out first.
    GdiFlush();
    // Rows of 32-bit pixels need no padding, so the whole picture is one run of width times height
    // values.
    pixels.bgra.assign(static_cast<uint32_t*>(bits),
                       static_cast<uint32_t*>(bits) + (size_t)pixels.width * pixels.height);
    // A bitmap cannot be deleted properly while it is selected into a device context, so the
    // earlier one goes back in first.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Keeps a picture in the artifacts folder beside the launcher. The folder may exist already, which
// is why the result of making it is not looked at.
void save_artifact(const screen_pixels& pixels, const std::wstring& name)
{
    const std::wstring artifacts = path_join(launcher_folder(), L"artifacts");
    CreateDirectoryW(artifacts.c_str(), nullptr);
    save_bmp(pixels, path_join(artifacts, name));
}

bool save_bmp(const screen_pixels& pixels, const std::wstring& path)
{
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = pixels.width;
    // The negative height says that the top row comes first, the order in which capture_client
    // stores the pixels.
    header.biHeight = -pixels.height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    const DWORD data_size = (DWORD)(pixels.bgra.size() * 4);
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof header;
    // The two headers take 14 and 40 bytes, so the pixels begin at 54; a picture of 2 by 2 adds 16
    // bytes and makes a file of 70.
    file.bfSize = file.bfOffBits + data_size;
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(out, &file, sizeof file, &written, nullptr) &&
              WriteFile(out, &header, sizeof header, &written, nullptr) &&
              WriteFile(out, pixels.bgra.data(), data_size, &written, nullptr);
    CloseHandle(out);
    return ok;
}

// A client counts as drawn once it shows at least two colours. An empty capture counts as blank
// and is tried again. pixels holds the last capture even when the result is false, unless the
// timeout was 0.
bool wait_for_drawn_client(HWND window, DWORD timeout_ms, screen_pixels& pixels)
{
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    while (GetTickCount64() < deadline) {
        pixels = capture_client(window);
        bool varied = false;
        // The top byte of a pixel is no colour, so it is left out of the comparison.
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

// x and y are client coordinates in pixels, and the real mouse pointer stays where it is. The
// messages are posted, so the call returns before the launcher has handled them; callers watch the
// window for the effect.
void click_client(HWND window, int x, int y)
{
    const LPARAM position = MAKELPARAM(x, y);
    // The move comes first so that the window knows where the pointer is before the button goes
    // down.
    PostMessageW(window, WM_MOUSEMOVE, 0, position);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, position);
    PostMessageW(window, WM_LBUTTONUP, 0, position);
}

// Blue is the lowest byte: 0xD71920 gives r 215, g 25 and b 32.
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

// Each channel may be off by 6, so (224, 236, 241) still counts and (223, 230, 235) does not.
bool is_button_grey(uint32_t pixel)
{
    int r, g, b;
    channels(pixel, r, g, b);
    return std::abs(r - 230) <= 6 && std::abs(g - 230) <= 6 && std::abs(b - 235) <= 6;
}

// Gives the mean position of all accent red pixels right of the sidebar, which is the button's
// middle as long as it is the only red thing there; two red areas would give a point between them.
// At a scale of 1.5 the search begins at column 540.
bool find_content_accent_button(const screen_pixels& pixels, float scale, int& x, int& y)
{
    long sum_x = 0, sum_y = 0, count = 0;
    for (int row = 0; row < pixels.height; ++row)
        for (int column = (int)(360 * scale); column < pixels.width; ++column)
            if (is_accent_red(pixels.at(column, row))) {
                sum_x += column;
                sum_y += row;
                ++count;
            }
    // Fewer than 100 red pixels are not taken for a button, and x and y then stay as the caller
    // set them.
    if (count < 100)
        return false;
    x = (int)(sum_x / count);
    y = (int)(sum_y / count);
    return true;
}

namespace {
BOOL CALLBACK set_first_edit(HWND child, LPARAM context)
{
    wchar_t class_name[64] = {};
    GetClassNameW(child, class_name, 64);
    if (_wcsicmp(class_name, L"Edit") == 0) {
        // Windows carries the text of WM_SETTEXT over to the other process, so a pointer of the
        // test's own will do. The message is sent, not posted, so the text is in place when this
        // returns.
        SendMessageW(child, WM_SETTEXT, 0, context);
        return FALSE;
    }
    return TRUE;
}
}  // namespace

// The Install page's list of found images is drawn above y: a row right of
// the sidebar that is mostly the grey of a button.
static bool found_images_listed(const screen_pixels& pixels, float scale, int above_y)
{
    const int left = (int)(360 * scale);
    // A window 1280 wide at scale 1 has 920 columns right of the sidebar, so a row needs 460 grey
    // pixels to count. Narrower grey things do not pass for the list.
    const int wide = (pixels.width - left) / 2;
    for (int row = 0; row < above_y && row < pixels.height; ++row) {
        int grey = 0;
        for (int column = left; column < pixels.width; ++column)
            if (is_button_grey(pixels.at(column, row)))
                ++grey;
        if (grey >= wide)
            return true;
    }
    return false;
}

// Returns an empty string once the path was given to the dialog, otherwise the reason as text for
// the test. Success does not say that the launcher accepted the image. Each of the three waits
// gets the whole timeout_ms.
std::string choose_image_in_launcher(const started_process& launcher, HWND window, const std::wstring& image,
                                     float scale, DWORD timeout_ms)
{
    screen_pixels pixels;
    if (!wait_for_drawn_client(window, timeout_ms, pixels))
        return "the launcher window stayed blank";
    // The image lies where the page's search finds it (the launcher folder):
    // once the list of found images is drawn, the search is over and nothing
    // moves the button any more. It is clicked where it is in two captures in
    // a row (the first frames measure the strip it stands in).
    int x = -1, y = -1;
    bool button = false, listed = false;
    const bool settled = wait_until(
        timeout_ms,
        [&] {
            pixels = capture_client(window);
            int x_now = 0, y_now = 0;
            button = find_content_accent_button(pixels, scale, x_now, y_now);
            listed = button && found_images_listed(pixels, scale, y_now);
            // Captures with the button at (700, 400), (700, 420) and (700, 420) settle on the
            // third. One without the list sets the place back to -1, which no button can have, so
            // two matching captures are needed again.
            const bool same = listed && x_now == x && y_now == y;
            x = listed ? x_now : -1;
            y = listed ? y_now : -1;
            return same;
        },
        20);
    if (!settled) {
        save_artifact(pixels, L"choose-the-iso-unsettled.bmp");
        if (!button)
            return "no \"Choose the ISO...\" button";
        return listed ? "the \"Choose the ISO...\" button kept moving"
                      : "the page's search never listed the images of the launcher folder";
    }
    click_client(window, x, y);

    // The file dialog: type the image's path and press Enter.
    HWND dialog = nullptr;
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    // The launcher opens the dialog in its own time after the posted click, so it is looked for
    // until the bound passes.
    while (dialog == nullptr && GetTickCount64() < deadline) {
        Sleep(20);
        dialog = static_cast<HWND>(find_dialog_of_process(launcher.id));
    }
    if (dialog == nullptr) {
        save_artifact(capture_client(window), L"no-file-dialog.bmp");
        return "no file dialog appeared after a click at " + std::to_string(x) + ", " + std::to_string(y);
    }
    EnumChildWindows(dialog, set_first_edit, reinterpret_cast<LPARAM>(image.c_str()));
    // Posted, so that the test does not wait inside the dialog for whatever the launcher does with
    // the choice.
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    return std::string();
}

std::string confirm_replace_in_launcher(HWND window, DWORD timeout_ms)
{
    return answer_yes_in_launcher(window, timeout_ms, "Replace the installed game?");
}

// Finds the question by its look alone: a dimmed window corner, and a red button within the white
// area. The question's text serves only the failure message and is not compared with the screen.
// An empty result means it was answered and went away.
std::string answer_yes_in_launcher(HWND window, DWORD timeout_ms, const char* question)
{
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        const screen_pixels pixels = capture_client(window);
        // The root window's white corner, greyed by the question's dimming.
        int r = 255, g = 255, b = 255;
        // A capture too small to have this pixel leaves the values white, which reads as not
        // dimmed, and the loop tries again.
        if (pixels.width > 4 && pixels.height > 4)
            channels(pixels.at(2, 2), r, g, b);
        if (r < 225 && g < 225 && b < 225) {
            // Dimmed, only the question is white: its button is the accent red inside that white.
            int left = pixels.width, top = pixels.height, right = -1, bottom = -1;
            // Finds the smallest box around all nearly white pixels. Without any, right and bottom
            // stay -1, the search for red below covers nothing, and the next capture is awaited.
            for (int row = 0; row < pixels.height; ++row)
                for (int column = 0; column < pixels.width; ++column) {
                    int pr = 0, pg = 0, pb = 0;
                    channels(pixels.at(column, row), pr, pg, pb);
                    if (pr > 245 && pg > 245 && pb > 245) {
                        left = column < left ? column : left;
                        right = column > right ? column : right;
                        top = row < top ? row : top;
                        bottom = row > bottom ? row : bottom;
                    }
                }
            long sum_x = 0, sum_y = 0, count = 0;
            for (int row = top; row <= bottom; ++row)
                for (int column = left; column <= right; ++column)
                    if (is_accent_red(pixels.at(column, row))) {
                        sum_x += column;
                        sum_y += row;
                        ++count;
                    }
            // The dimming may be seen before the button is drawn in full; with too few red pixels
            // nothing is clicked and the loop looks again.
            if (count >= 100) {
                click_client(window, (int)(sum_x / count), (int)(sum_y / count));
                // Answered once the question has gone (the install starts in that frame).
                const bool gone =
                    wait_until(deadline > GetTickCount64() ? (unsigned long)(deadline - GetTickCount64()) : 0,
                               [window] {
                                   const screen_pixels now = capture_client(window);
                                   // Starts black here, the other way round from the first look:
                                   // an empty capture must not pass for a question that has gone.
                                   int r2 = 0, g2 = 0, b2 = 0;
                                   if (now.width > 4 && now.height > 4)
                                       channels(now.at(2, 2), r2, g2, b2);
                                   return r2 > 245 && g2 > 245 && b2 > 245;
                               });
                if (!gone)
                    save_artifact(capture_client(window), L"question-stayed.bmp");
                return gone ? std::string() : "the question stayed after its button was clicked";
            }
        }
        // Tested after the look, so even a timeout of 0 examines one capture.
        if (GetTickCount64() >= deadline) {
            save_artifact(pixels, L"no-question.bmp");
            return std::string("the question \"") + question + "\" never showed";
        }
        Sleep(20);
    }
}

namespace {
LRESULT CALLBACK covering_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // WM_CLOSE goes to DefWindowProcW, which destroys the window; the quit message posted here
    // then ends the loop of the window's thread.
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}
}  // namespace

covering_window::covering_window(const RECT& area)
{
    // Signalled once the window exists (or could not be made); the thread
    // touches nothing of the constructor's after that.
    HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A window's messages go to the thread that made it, so the window is made on the thread that
    // runs the loop. The test's own thread can then block without the cover hanging.
    thread_ = std::thread([this, area, made] {
        WNDCLASSEXW window_class = {};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = covering_window_procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
        window_class.lpszClassName = L"QuillmarTestCover";
        RegisterClassExW(&window_class);  // fails harmlessly once registered
        HWND made_window = CreateWindowExW(0, L"QuillmarTestCover", L"cover", WS_POPUP | WS_VISIBLE, area.left,
                                           area.top, area.right - area.left, area.bottom - area.top, nullptr, nullptr,
                                           GetModuleHandleW(nullptr), nullptr);
        if (made_window != nullptr) {
            SetForegroundWindow(made_window);
            UpdateWindow(made_window);
        }
        // Stored before the event is set: the constructor returns only after that, so the test and
        // the destructor read a finished value without a lock.
        window = made_window;
        SetEvent(made);
        if (made_window == nullptr)
            return;
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    });
    WaitForSingleObject(made, INFINITE);
    CloseHandle(made);
}

covering_window::~covering_window()
{
    // Only the thread that made a window can destroy it, so it is asked to close by message, and
    // the join waits until its loop has ended.
    if (window != nullptr)
        PostMessageW(window, WM_CLOSE, 0, 0);
    if (thread_.joinable())
        thread_.join();
}

// Starts the program in its own folder. When the start fails, launcher.window is left alone; when
// no window shows up in time it becomes null, and the process is still there for the caller to
// end.
void open_window(open_launcher& launcher, const std::wstring& program, const std::wstring& arguments, DWORD timeout_ms)
{
    launcher.process = start_program(program, arguments, parent_path(program));
    if (launcher.process.process != nullptr)
        launcher.window = wait_for_launcher_window(launcher.process.id, timeout_ms);
}

float expected_scale()
{
    const char* dpi = getenv("QUILLMAR_EXPECT_DPI");
    // A value of 144 gives 1.5, and an unset variable means 96 DPI, a scale of 1.
    return dpi != nullptr ? (float)atoi(dpi) / 96.0f : 1.0f;
}

// Walks up one column of the sidebar from the bottom and counts the grey buttons below the red
// one. With Install highlighted, three utility buttons, Report and Options lie below it, so the
// result is 6 - 5 = 1; Home gives 0 and Report 3. It is -1 when no red is met, as in an empty
// capture.
int highlighted_page(const screen_pixels& pixels, float scale)
{
    const int x = (int)(24 * scale + 12 * scale);  // inside the buttons, left of their labels
    int grey_buttons_below = 0;
    bool in_grey = false;
    for (int y = pixels.height - 1; y >= 0; --y) {
        const uint32_t pixel = pixels.at(x, y);
        if (is_accent_red(pixel))
            return 6 - grey_buttons_below;  // 3 utility buttons, then Report, Options, Install, Home
        const bool grey = is_button_grey(pixel);
        // A button is counted at the first grey pixel of its run, so its height does not matter;
        // other colours between two buttons are what keeps them apart.
        if (grey && !in_grey)
            ++grey_buttons_below;
        in_grey = grey;
    }
    return -1;
}

// Posts WM_DROPFILES for files to the window. The DROPFILES block is
// written into the launcher's memory, where it stays until the process ends.
std::string post_drop(HWND window, const std::vector<std::wstring>& files)
{
    // The block is the header, each name with its terminating zero, and one more zero for the end
    // of the list. For "a" and "bc" that makes 20 + 4 + 6 + 2 = 32 bytes.
    std::vector<char> bytes(sizeof(DROPFILES));
    DROPFILES header = {};
    // An offset from the start of the block, not a pointer, so it holds at whatever address the
    // block gets in the launcher.
    header.pFiles = sizeof(DROPFILES);
    header.fWide = TRUE;
    memcpy(bytes.data(), &header, sizeof header);
    for (const std::wstring& file : files) {
        const char* name = reinterpret_cast<const char*>(file.c_str());
        bytes.insert(bytes.end(), name, name + (file.size() + 1) * sizeof(wchar_t));
    }
    bytes.insert(bytes.end(), sizeof(wchar_t), 0);
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    // These two rights are what allocating and writing memory in another process need.
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, process_id);
    if (process == nullptr)
        return "cannot open the launcher's process";
    void* remote = VirtualAllocEx(process, nullptr, bytes.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    SIZE_T written = 0;
    const bool copied = remote != nullptr &&
                        WriteProcessMemory(process, remote, bytes.data(), bytes.size(), &written) &&
                        written == bytes.size();
    CloseHandle(process);
    if (!copied)
        return "cannot write the drop into the launcher's memory";
    // The address is valid only in the launcher's process. An empty result says that the message
    // was posted, not that the launcher has handled the drop, so the test still has to wait for
    // the effect.
    if (!PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0))
        return "cannot post WM_DROPFILES";
    return "";
}
