// Drives a real launcher window from a test: start the program, wait for its
// window, read its pixels, click it, close it. Every wait has a bound.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

// A copy of ProjectQuillmar.exe in a fresh folder of its own (not a
// temporary one), so that its launcher folder (game, settings, saves)
// belongs to one test; its settings.ini turns the update check off.
std::wstring isolated_launcher(const std::wstring& name);

struct started_process {
    HANDLE process = nullptr;
    DWORD id = 0;
};

// Starts program with arguments (already quoted as needed) in folder
// (empty: the current directory).
started_process start_program(const std::wstring& program, const std::wstring& arguments,
                              const std::wstring& folder = std::wstring());

// Waits for the process to end; false when the bound passed. exit_code set
// when it ended.
bool wait_for_exit(started_process& process, DWORD timeout_ms, DWORD& exit_code);

// Ends the process if it still runs and closes its handle.
void end_process(started_process& process);

// A launcher started by a test, ended with the test whatever way it ends.
struct open_launcher {
    started_process process;
    HWND window = nullptr;
    ~open_launcher() { end_process(process); }
};

// Starts program with arguments in its own folder and waits for its window
// (launcher.window stays null when none appeared within the bound).
void open_window(open_launcher& launcher, const std::wstring& program, const std::wstring& arguments = L"",
                 DWORD timeout_ms = 60000);

// The prefix's DPI scale as the test run set it up (QUILLMAR_EXPECT_DPI; 96 dpi
// unless told otherwise).
float expected_scale();

// The visible top-level window of class "ProjectQuillmar" owned by the
// process, waited for up to timeout_ms; null when none appeared.
HWND wait_for_launcher_window(DWORD process_id, DWORD timeout_ms);

// Closes the window as the user would and waits for the process to end. Its
// exit code, or 999 when it did not end within the bound (it is ended then).
DWORD close_and_wait(started_process& process, HWND window, DWORD timeout_ms);

// Starts an isolated copy of the launcher with arguments in folder, expects
// its window and closes it. The exit code (999 past the bound); window_opened
// tells whether a window appeared at all.
DWORD open_and_close_launcher(const std::wstring& arguments, const std::wstring& folder, DWORD timeout_ms,
                              bool& window_opened);

// Every visible top-level window of class "ProjectQuillmar".
std::vector<HWND> launcher_windows();

struct screen_pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> bgra;  // top-down rows
    uint32_t at(int x, int y) const { return bgra[(size_t)y * width + x]; }
};

// The window's client area as shown on screen.
screen_pixels capture_client(HWND window);
bool save_bmp(const screen_pixels& pixels, const std::wstring& path);
// Saves pixels as NAME in the artifacts folder beside the test programs, for a
// look after a failure or at what a player saw.
void save_artifact(const screen_pixels& pixels, const std::wstring& name);

// Waits until the client area has been drawn (not all one colour).
bool wait_for_drawn_client(HWND window, DWORD timeout_ms, screen_pixels& pixels);

// A left click at client coordinates, through the window's message queue.
void click_client(HWND window, int x, int y);

// Centre of the accent-red area right of the sidebar: the page's accent
// button (on the Install page, "Choose the ISO...").
bool find_content_accent_button(const screen_pixels& pixels, float scale, int& x, int& y);

// On the Install page: clicks "Choose the ISO...", types image into the file
// dialog and confirms it. The image lies where the page's search finds it (the
// launcher folder): the click waits for the list of found images, the end of
// the search. Empty text, or what went wrong.
std::string choose_image_in_launcher(const started_process& launcher, HWND window, const std::wstring& image,
                                     float scale, DWORD timeout_ms);

// After an install was asked for over an installed game: waits for the
// question "Replace the installed game?" (the window dimmed behind it) and
// clicks its accent "Replace the game". Empty text, or what went wrong.
std::string confirm_replace_in_launcher(HWND window, DWORD timeout_ms);
// The same for any of the launcher's questions (the window dimmed behind it):
// clicks its accent button, the one that goes ahead; question names it in
// the failure text.
std::string answer_yes_in_launcher(HWND window, DWORD timeout_ms, const char* question);

// A plain window of this process over area, brought to the front, on a
// thread of its own that answers its messages: it covers another window
// until it goes out of scope.
struct covering_window {
    explicit covering_window(const RECT& area);
    covering_window(const covering_window&) = delete;
    covering_window& operator=(const covering_window&) = delete;
    ~covering_window();
    HWND window = nullptr;  // null when it could not be made

private:
    std::thread thread_;
};

// The page whose sidebar button is drawn in accent red (Home 0, Install 1,
// Options 2, Report 3), or -1: scanning the sidebar from the bottom, the red
// button has Quit, Logs and Saves (and the pages after it) below it as grey
// buttons.
int highlighted_page(const screen_pixels& pixels, float scale);

// Posts WM_DROPFILES for files to the window, as Explorer drops them. The
// DROPFILES block is written into the launcher's own memory (a drop's memory
// belongs to the process that reads it), where it stays until the process
// ends. Empty text, or what went wrong.
std::string post_drop(HWND window, const std::vector<std::wstring>& files);

// Colour tests on a BGRA pixel.
bool is_accent_red(uint32_t pixel);
bool is_button_grey(uint32_t pixel);
