// The main window, the Direct3D 11 device with its flip-model swap chain, and
// the Dear ImGui host with its fonts, theme and the launcher art texture.
//
// Main thread only. Created once by the interactive start-up, in the order of
// start_window_and_renderer; the render target view is the only object made
// again (after a resize). stop_interface_library releases the device objects,
// on the main thread, before the process ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <windows.h>

struct ImFont;
struct ID3D11ShaderResourceView;

// The main window's class; a second launcher finds the first one by it.
constexpr wchar_t quillmar_window_class[] = L"ProjectQuillmar";

// Process-wide host state, written by the start-up on the main thread and
// read by the pages there.
extern float dpi_scale;  // primary monitor's scale, 1.0 at 96 dpi; read once
extern HWND main_window;

// The headings' font; the body font when no bold one was found.
[[nodiscard]] ImFont* heading_font();

// The launcher art as a texture, for the sidebar.
struct LauncherArt {
    ID3D11ShaderResourceView* view = nullptr;  // null when the art could not be loaded
    float width = 0;
    float height = 0;
};
[[nodiscard]] const LauncherArt& launcher_art();
// For the page tests, which have no device: the art the sidebar draws from now on.
void use_launcher_art_for_test(const LauncherArt& art);

// WM_CLOSE came since the last call: the frame loop decides when the window
// goes (it stays up while a cancelled install cleans up).
[[nodiscard]] bool take_close_request();

// Counts the messages the window procedure has handled, posted or sent,
// except queries that change nothing (hit tests, cursor shape, title): the
// frame loop draws after any of them.
[[nodiscard]] uint32_t window_messages_seen();

// The message, registered by name, that a second start posts to the running
// launcher's window; the window answers it by restoring and raising itself.
UINT show_launcher_message();

// Marks the main window as closing: a second start then waits for this
// process to end instead of showing the window.
void mark_window_closing();

// Whether a launcher window, of this process or another, is closing: it
// carries the window property of this name (host/window_closing.cpp).
extern const wchar_t window_closing_property[];
[[nodiscard]] bool window_is_closing(HWND window);

// DPI, window class, window, device and swap chain, render target, the
// library context, fonts, theme, backends and art. False when the window or
// the device could not be created; the message box has been shown then.
[[nodiscard]] bool start_window_and_renderer();

// The library context with its configuration, fonts and theme: start-up
// steps that need neither the window nor the device.
void create_interface_library();

// A registered message (non-zero) the window procedure answers by calling
// handler, for the floor above: the taskbar's "button created" message.
// Before the window exists; null handler forgets it.
void forward_window_message(UINT message, void (*handler)());

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Drag and drop: the window accepts files, WM_DROPFILES records the dropped
// paths, and the frame takes them, once, to ask for an install.
[[nodiscard]] std::vector<std::wstring> take_dropped_files();
void create_render_target();
void apply_pending_resize();
// Draws the frame and presents it with a sync interval of 1. False when
// Present reports the window occluded: nothing of it can be seen.
[[nodiscard]] bool render_and_present();
// While occluded: whether it still is, asked without presenting a frame.
[[nodiscard]] bool window_still_occluded();

// Writes the window's place into settings.ini for the next run (once: when
// the window is destroyed, or at shutdown); the next start opens it there
// when that is still on a screen.
void remember_window_place();

// Backends and library context, at shutdown.
void stop_interface_library();
