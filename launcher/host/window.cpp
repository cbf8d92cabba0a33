#include "host/window.h"

#include "platform/folders.h"
#include "platform/localization.h"
#include "platform/path_rules.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "host/palette.h"
#include "host/window_rules.h"
#include "resources/resource_ids.h"

#include <d3d11.h>
#include <dxgi.h>
#include <imgui.h>
#include <imgui_impl_dx11.h>
#include <imgui_impl_win32.h>
#include <shellapi.h>
#include <vector>
#include <wincodec.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

// The backend's header leaves this prototype out of its active code, so each program that uses the
// handler declares it itself.
extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// [SECTION] State
// [SECTION] Window and device
// [SECTION] Fonts and theme
// [SECTION] Art
// [SECTION] Frame steps
// [SECTION] Start-up

// -----------------------------------------------------------------------------
// [SECTION] State
// -----------------------------------------------------------------------------

float dpi_scale = 1.0f;
HWND main_window = nullptr;
static ImFont* body_font = nullptr;
static ImFont* heading = nullptr;  // falls back to body_font
static LauncherArt art;            // its view borrowed from art_texture_view
// Client size recorded by WM_SIZE; 0, 0 = nothing pending.
static uint32_t pending_resize_width = 0;
static uint32_t pending_resize_height = 0;
// Set by WM_CLOSE and cleared by take_close_request, so several close messages between two calls
// count as one request.
static bool close_requested = false;
// Unsigned, so it wraps to 0 on overflow: compare two readings for being different, not for which
// is larger.
static uint32_t messages_seen = 0;

ImFont* heading_font()
{
    return heading;
}

const LauncherArt& launcher_art()
{
    return art;
}

void use_launcher_art_for_test(const LauncherArt& stand_in)
{
    // Copies the struct but takes no reference on its view, so the caller keeps that view alive
    // while the art is in use.
    art = stand_in;
}

bool take_close_request()
{
    const bool requested = close_requested;
    close_requested = false;
    return requested;
}

uint32_t window_messages_seen()
{
    return messages_seen;
}

// The renderer's objects, owned for the life of the process.
static struct {
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> device_context;
    ComPtr<IDXGISwapChain> swap_chain;
    ComPtr<ID3D11RenderTargetView> render_target_view;
    // Holds the reference behind art.view, which is a plain pointer; the two are cleared together
    // at shutdown.
    ComPtr<ID3D11ShaderResourceView> art_texture_view;
} renderer;

// -----------------------------------------------------------------------------
// [SECTION] Window and device
// -----------------------------------------------------------------------------

static HRESULT create_device(D3D_DRIVER_TYPE driver_type)
{
    // Needs main_window to exist already. ReleaseAndGetAddressOf below drops whatever an earlier
    // attempt left behind, so a second call with another driver type does not leak.
    DXGI_SWAP_CHAIN_DESC description = {};
    description.BufferCount = 2;
    // A zero width and height make the swap chain take its size from the window's client area.
    description.BufferDesc.Width = 0;
    description.BufferDesc.Height = 0;
    description.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    description.BufferDesc.RefreshRate.Numerator = 0;
    description.BufferDesc.RefreshRate.Denominator = 0;
    description.BufferDesc.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED;
    description.BufferDesc.Scaling = DXGI_MODE_SCALING_UNSPECIFIED;
    description.SampleDesc.Count = 1;
    description.SampleDesc.Quality = 0;
    description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    description.OutputWindow = main_window;
    description.Windowed = TRUE;
    // The flip model needs at least two buffers and does not allow multisampling, hence the buffer
    // count of 2 and the sample count of 1 above.
    description.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    description.Flags = 0;
    // Tried in this order, so a device gets level 11.0 where it can and 10.0 otherwise.
    const D3D_FEATURE_LEVEL levels[2] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
    return D3D11CreateDeviceAndSwapChain(nullptr, driver_type, nullptr, 0, levels, 2, D3D11_SDK_VERSION, &description,
                                         renderer.swap_chain.ReleaseAndGetAddressOf(),
                                         renderer.device.ReleaseAndGetAddressOf(), nullptr,
                                         renderer.device_context.ReleaseAndGetAddressOf());
}

static void release_device()
{
    // Drops only what create_device makes; the render target view and the art view are created
    // after the last call of this function at start-up.
    renderer.swap_chain.Reset();
    renderer.device_context.Reset();
    renderer.device.Reset();
}

// -----------------------------------------------------------------------------
// [SECTION] Fonts and theme
// -----------------------------------------------------------------------------

static ImFont* font_if_present(const std::wstring& fonts_folder, const wchar_t* file_name)
{
    const std::wstring path = path_join(fonts_folder, file_name);
    // Looked for first because the library treats a font file it cannot open as a usage error and
    // may assert, while a missing font is an ordinary case here.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return nullptr;
    // The library takes the path as UTF-8. The 20 is the size at scale 1: with FontScaleDpi at
    // 1.5, text is drawn at 30 pixels.
    return ImGui::GetIO().Fonts->AddFontFromFileTTF(wide_to_utf8(path).c_str(), 20.0f, nullptr, nullptr);
}

static void load_fonts()
{
    wchar_t windows_folder[MAX_PATH] = {};
    GetWindowsDirectoryW(windows_folder, MAX_PATH);
    const std::wstring fonts = path_join(windows_folder, L"Fonts");
    // Added before the heading font because the library draws with the first font of the atlas
    // when none has been pushed.
    body_font = font_if_present(fonts, L"segoeui.ttf");
    heading = font_if_present(fonts, L"seguibl.ttf");
    if (heading == nullptr)
        heading = font_if_present(fonts, L"segoeuib.ttf");
    if (body_font == nullptr)
        body_font = ImGui::GetIO().Fonts->AddFontDefault();
    // Comes after the body font's own fallback, so the heading ends up with a usable font even
    // when none of the three files is there.
    if (heading == nullptr)
        heading = body_font;
}

static void apply_theme()
{
    ImGuiStyle& style = ImGui::GetStyle();
    // Gives a value to the colours that are not set one by one below.
    ImGui::StyleColorsLight(&style);
    style.WindowPadding = ImVec2(24, 24);
    style.WindowRounding = 0;
    style.ChildRounding = 10;
    style.FramePadding = ImVec2(12, 8);
    style.FrameRounding = 8;
    style.FrameBorderSize = 1;
    style.ItemSpacing = ImVec2(10, 10);
    style.GrabRounding = 8;

    const ImVec4 accent = palette::accent_red;
    ImVec4* colors = style.Colors;
    colors[ImGuiCol_Text] = palette::body_text;
    colors[ImGuiCol_TextDisabled] = palette::hint_grey;
    colors[ImGuiCol_WindowBg] = palette::white;
    colors[ImGuiCol_ChildBg] = ImVec4(0.955f, 0.955f, 0.96f, 1.00f);
    colors[ImGuiCol_Border] = ImVec4(0.85f, 0.85f, 0.87f, 1.00f);
    colors[ImGuiCol_FrameBg] = palette::white;
    colors[ImGuiCol_FrameBgHovered] = ImVec4(1.00f, 0.93f, 0.93f, 1.00f);
    colors[ImGuiCol_FrameBgActive] = ImVec4(1.00f, 0.88f, 0.88f, 1.00f);
    colors[ImGuiCol_CheckMark] = accent;
    colors[ImGuiCol_SliderGrab] = accent;
    colors[ImGuiCol_SliderGrabActive] = palette::accent_red_pressed;
    colors[ImGuiCol_Button] = ImVec4(0.90f, 0.90f, 0.92f, 1.00f);
    colors[ImGuiCol_ButtonHovered] = ImVec4(1.00f, 0.86f, 0.86f, 1.00f);
    colors[ImGuiCol_ButtonActive] = ImVec4(1.00f, 0.78f, 0.78f, 1.00f);
    colors[ImGuiCol_Header] = ImVec4(1.00f, 0.90f, 0.90f, 1.00f);
    colors[ImGuiCol_HeaderHovered] = ImVec4(1.00f, 0.84f, 0.84f, 1.00f);
    colors[ImGuiCol_PlotHistogram] = accent;
    colors[ImGuiCol_NavCursor] = accent;
    // Opaque: an open combo list must not let the widgets behind show through.
    colors[ImGuiCol_PopupBg] = palette::white;

    // Multiplies the metrics in place: at scale 1.5 the window padding of 24 becomes 36. A metric
    // assigned after this line would stay unscaled, and a second call would scale again.
    style.ScaleAllSizes(dpi_scale);  // metrics only; text scales through FontScaleDpi
    style.FontScaleDpi = dpi_scale;
}

// -----------------------------------------------------------------------------
// [SECTION] Art
// -----------------------------------------------------------------------------

// Decodes the art's RCDATA with WIC into an immutable texture; any failure leaves
// the art without a view and the sidebar without an image.
static void load_art()
{
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(QUILLMAR_ART_ID), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (resource == nullptr)
        return;
    // Resource memory belongs to the loaded module, so there is nothing to free and WIC can read
    // the PNG where it lies.
    HGLOBAL loaded = LoadResource(nullptr, resource);
    const BYTE* png = loaded != nullptr ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    const DWORD png_size = SizeofResource(nullptr, resource);
    if (png == nullptr || png_size == 0)
        return;

    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    UINT width = 0;
    UINT height = 0;
    std::vector<BYTE> pixels;
    // The chain stops at its first failure, so each object is used only after the step that
    // creates it has succeeded. COM must already be initialised on this thread; otherwise the
    // first call fails and the art stays empty.
    bool decoded =
        SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                   reinterpret_cast<void**>(factory.GetAddressOf()))) &&
        SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromMemory(const_cast<BYTE*>(png), png_size)) &&
        SUCCEEDED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnLoad, &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
        SUCCEEDED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr,
                                        0.0, WICBitmapPaletteTypeCustom)) &&
        SUCCEEDED(converter->GetSize(&width, &height)) && width > 0 && height > 0;
    if (decoded) {
        // Four bytes per pixel, multiplied as size_t rather than as 32-bit UINT. An image of 1024
        // x 512 has rows of 4096 bytes and needs 2,097,152 bytes.
        pixels.assign((size_t)width * height * 4, 0);
        decoded = SUCCEEDED(converter->CopyPixels(nullptr, width * 4, (UINT)pixels.size(), pixels.data()));
    }
    if (!decoded)
        return;

    D3D11_TEXTURE2D_DESC description = {};
    description.Width = width;
    description.Height = height;
    description.MipLevels = 1;
    description.ArraySize = 1;
    // Has the same channel order as the 32bppRGBA the converter was asked for, so the pixels go in
    // without swapping.
    description.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    description.SampleDesc.Count = 1;
    description.SampleDesc.Quality = 0;
    // An immutable texture cannot be written later, so its pixels must be passed in at creation;
    // the vector may go afterwards.
    description.Usage = D3D11_USAGE_IMMUTABLE;
    description.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    description.CPUAccessFlags = 0;
    description.MiscFlags = 0;
    D3D11_SUBRESOURCE_DATA initial = {};
    initial.pSysMem = pixels.data();
    initial.SysMemPitch = width * 4;
    ComPtr<ID3D11Texture2D> texture;  // the view keeps it
    if (FAILED(renderer.device->CreateTexture2D(&description, &initial, texture.GetAddressOf())))
        return;
    if (SUCCEEDED(renderer.device->CreateShaderResourceView(texture.Get(), nullptr,
                                                            renderer.art_texture_view.ReleaseAndGetAddressOf()))) {
        // Filled in only once the view exists, so a failure in this function never leaves sizes
        // without a picture.
        art.view = renderer.art_texture_view.Get();
        art.width = (float)width;
        art.height = (float)height;
    }
}

// -----------------------------------------------------------------------------
// [SECTION] Frame steps
// -----------------------------------------------------------------------------

UINT show_launcher_message()
{
    // Registered on the first call and kept. The same string yields the same number in other
    // processes of the session, which is how two launchers agree on it. Registration returns 0 on
    // failure, hence the window procedure's test for a non-zero message.
    static const UINT message = RegisterWindowMessageW(L"ProjectQuillmarShowLauncher");
    return message;
}

void mark_window_closing()
{
    SetPropW(main_window, window_closing_property, reinterpret_cast<HANDLE>(1));
}

// Messages that only ask the window something and change nothing on it.
// Wine's mouse tracking asks WM_NCHITTEST several times a second while the
// pointer rests over the window.
static bool is_query(UINT message)
{
    // These messages still reach the library's handler and DefWindowProcW; they are only left out
    // of the count.
    switch (message) {
    case WM_NCHITTEST:
    case WM_SETCURSOR:
    case WM_GETICON:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_GETOBJECT:
        return true;
    default:
        return false;
    }
}

// A second start asked for this window: the user wants to see it. The
// second process allowed this one to take the foreground; the window goes to
// the top of the order as well, which activation alone does not do everywhere
// (Wine without a window manager).
static void restore_and_raise(HWND window)
{
    // SW_RESTORE is kept for a minimised window because it would also shrink a maximised one.
    // SW_SHOW leaves the size as it is.
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    else
        ShowWindow(window, SW_SHOW);
    BringWindowToTop(window);
    SetForegroundWindow(window);
}

// The one registered message handed to a handler of the loop's floor.
static struct {
    UINT message = 0;
    void (*handler)() = nullptr;
} forwarded;

void forward_window_message(UINT message, void (*handler)())
{
    // A null handler stores message 0, which the window procedure does not match, so it never
    // calls through a null pointer.
    forwarded.message = handler != nullptr ? message : 0;
    forwarded.handler = handler;
}

// Files dropped on the window and not yet taken by the frame.
static std::vector<std::wstring> dropped_files;

static std::vector<std::wstring> read_dropped_files(HDROP drop)
{
    std::vector<std::wstring> files;
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // The length leaves out the terminator, hence the extra character in the buffer. For
        // C:\a.iso it is 8: the buffer holds 9, 8 are copied, and the resize cuts the terminator
        // off again.
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring name(length + 1, L'\0');
        const UINT copied = DragQueryFileW(drop, i, &name[0], length + 1);
        name.resize(copied);
        if (!name.empty())
            files.push_back(name);
    }
    return files;
}

std::vector<std::wstring> take_dropped_files()
{
    std::vector<std::wstring> files;
    // Swapping with an empty vector hands the names over without copying and leaves the queue
    // empty, so a drop is delivered once.
    files.swap(dropped_files);
    return files;
}

// The window's place is written once, as it goes: when it is destroyed, or at
// shutdown when the quit came first.
static bool window_place_written = false;
// The window's place as last seen while it was shown: by WM_DESTROY it is
// hidden, and its placement no longer says whether it was maximised.
static WindowPlace last_window_place;
// The place the file held when the window opened (known only when it was used).
static WindowPlace opened_window_place;
static void note_window_place(HWND window);

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (!is_query(message))
        ++messages_seen;
    if (ImGui_ImplWin32_WndProcHandler(window, message, wparam, lparam))
        return 1;
    if (message != 0 && message == show_launcher_message()) {
        restore_and_raise(window);
        return 0;
    }
    if (message != 0 && message == forwarded.message) {
        forwarded.handler();
        return 0;
    }
    switch (message) {
    case WM_SIZE:
        note_window_place(window);
        if (wparam != SIZE_MINIMIZED) {
            // Queue resize: the frame loop resizes the buffers before drawing.
            pending_resize_width = LOWORD(lparam);
            pending_resize_height = HIWORD(lparam);
        }
        return 0;
    case WM_MOVE:
        note_window_place(window);
        return 0;
    case WM_GETMINMAXINFO: {
        MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lparam);
        info->ptMinTrackSize.x = (LONG)(900 * dpi_scale);
        info->ptMinTrackSize.y = (LONG)(600 * dpi_scale);
        return 0;
    }
    case WM_SYSCOMMAND:
        if ((wparam & 0xFFF0) == SC_KEYMENU)
            return 0;  // Alt alone must not open the window menu
        break;
    case WM_DROPFILES: {
        // Queue the drop: the frame's outcome step turns it into an install.
        const HDROP drop = reinterpret_cast<HDROP>(wparam);
        dropped_files = read_dropped_files(drop);
        DragFinish(drop);
        return 0;
    }
    case WM_CLOSE:
        close_requested = true;  // Queue close: the frame loop destroys the window when it may go
        return 0;
    case WM_DESTROY:
        remember_window_place();
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void create_render_target()
{
    ComPtr<ID3D11Texture2D> back_buffer;
    // The local pointer gives its reference back on return and the view keeps its own, so
    // releasing the view is enough to let the buffers be resized.
    if (!renderer.swap_chain || FAILED(renderer.swap_chain->GetBuffer(0, IID_PPV_ARGS(back_buffer.GetAddressOf()))))
        return;
    renderer.render_target_view.Reset();
    renderer.device->CreateRenderTargetView(back_buffer.Get(), nullptr, renderer.render_target_view.GetAddressOf());
}

void apply_pending_resize()
{
    if (pending_resize_width == 0 || pending_resize_height == 0)
        return;
    // ResizeBuffers fails while anything still refers to a back buffer, so the view goes first and
    // is made again at the end. The 0 and DXGI_FORMAT_UNKNOWN keep the present buffer count and
    // format.
    renderer.render_target_view.Reset();
    renderer.swap_chain->ResizeBuffers(0, pending_resize_width, pending_resize_height, DXGI_FORMAT_UNKNOWN, 0);
    pending_resize_width = 0;
    pending_resize_height = 0;
    create_render_target();
}

bool render_and_present()
{
    const float white[4] = {1, 1, 1, 1};
    // Bound again for each frame because presenting with the flip model unbinds the back buffer.
    renderer.device_context->OMSetRenderTargets(1, renderer.render_target_view.GetAddressOf(), nullptr);
    renderer.device_context->ClearRenderTargetView(renderer.render_target_view.Get(), white);
    ImGui_ImplDX11_RenderDrawData(ImGui::GetDrawData());
    // DXGI_STATUS_OCCLUDED is a success code, so a test with FAILED would not notice it.
    return renderer.swap_chain->Present(1, 0) != DXGI_STATUS_OCCLUDED;
}

bool window_still_occluded()
{
    return renderer.swap_chain->Present(0, DXGI_PRESENT_TEST) == DXGI_STATUS_OCCLUDED;
}

void stop_interface_library()
{
    remember_window_place();
    ImGui_ImplDX11_Shutdown();
    ImGui_ImplWin32_Shutdown();
    ImGui::DestroyContext();
    // Released here, on the main thread and in order, rather than by the
    // static destructors at exit, when other threads may still be running.
    art = LauncherArt();
    renderer.art_texture_view.Reset();
    if (renderer.device_context)
        renderer.device_context->ClearState();
    renderer.render_target_view.Reset();
    renderer.swap_chain.Reset();
    renderer.device_context.Reset();
    renderer.device.Reset();
}

// -----------------------------------------------------------------------------
// [SECTION] Start-up
// -----------------------------------------------------------------------------

void create_interface_library()
{
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the library keeps no settings file
    // Adds to the flags the context already has instead of replacing them.
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    // Escape goes back a page (the screen frame's shortcut); it never leaves
    // the player with no focus, from which Tab would show none.
    io.ConfigNavEscapeClearFocusItem = false;
    load_fonts();
    // Uses dpi_scale as it stands, so the scale must be read before this; a caller that skips the
    // window start-up gets the initial 1.0.
    apply_theme();
}

// [SECTION] The window's place between runs

// A rectangle of the window placement (workspace coordinates, which leave out
// the taskbar of the window's screen) in screen coordinates.
static RECT screen_rect_of_workspace_rect(const RECT& workspace)
{
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    RECT screen = workspace;
    if (GetMonitorInfoW(MonitorFromRect(&workspace, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const long dx = monitor.rcWork.left - monitor.rcMonitor.left;
        const long dy = monitor.rcWork.top - monitor.rcMonitor.top;
        screen = {workspace.left + dx, workspace.top + dy, workspace.right + dx, workspace.bottom + dy};
    }
    return screen;
}

static void note_window_place(HWND window)
{
    if (!IsWindowVisible(window) || IsIconic(window))
        return;
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(window, &placement))
        return;
    const RECT normal = screen_rect_of_workspace_rect(placement.rcNormalPosition);
    last_window_place.known = true;
    last_window_place.left = normal.left;
    last_window_place.top = normal.top;
    last_window_place.width = normal.right - normal.left;
    last_window_place.height = normal.bottom - normal.top;
    last_window_place.maximised = IsZoomed(window) != FALSE;
}

void remember_window_place()
{
    if (window_place_written || main_window == nullptr || !IsWindow(main_window))
        return;
    window_place_written = true;
    note_window_place(main_window);
    // Written only when it moved: a run that leaves the window alone leaves the file alone.
    const WindowPlace& place = last_window_place;
    const WindowPlace& kept = opened_window_place;
    const bool same = kept.known && kept.left == place.left && kept.top == place.top && kept.width == place.width &&
                      kept.height == place.height && kept.maximised == place.maximised;
    if (place.known && !same)
        save_window_place(place, settings_file_path());
}

static BOOL CALLBACK collect_work_area(HMONITOR monitor, HDC, LPRECT, LPARAM context)
{
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info))
        reinterpret_cast<std::vector<RECT>*>(context)->push_back(info.rcWork);
    return TRUE;
}

// Where the window opens: where it was last time when that is still on a
// screen, else centred in the primary screen's work area.
static RECT opening_window_rect(bool& maximised)
{
    maximised = false;
    RECT work_area = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work_area, 0);
    const WindowPlace place = load_window_place(settings_file_path());
    if (place.known) {
        std::vector<RECT> work_areas;
        EnumDisplayMonitors(nullptr, nullptr, collect_work_area, reinterpret_cast<LPARAM>(&work_areas));
        const RECT kept = {place.left, place.top, place.left + place.width, place.top + place.height};
        RECT rect = {};
        if (kept_window_rect(kept, work_areas, dpi_scale, rect)) {
            maximised = place.maximised;
            opened_window_place = place;
            return rect;
        }
    }
    return centred_window_rect(work_area, dpi_scale);
}

bool start_window_and_renderer()
{
    ImGui_ImplWin32_EnableDpiAwareness();
    dpi_scale = ImGui_ImplWin32_GetDpiScaleForMonitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));

    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class = {};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_CLASSDC;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(QUILLMAR_ICON_ID));
    window_class.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(QUILLMAR_ICON_ID));
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = quillmar_window_class;
    RegisterClassExW(&window_class);

    bool maximised = false;
    const RECT rect = opening_window_rect(maximised);
    main_window =
        CreateWindowExW(0, quillmar_window_class, L"Project Quillmar", WS_OVERLAPPEDWINDOW, rect.left, rect.top,
                        rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);

    HRESULT result = E_FAIL;
    if (main_window != nullptr) {
        DragAcceptFiles(main_window, TRUE);  // a disc image dropped on the window installs
        result = create_device(D3D_DRIVER_TYPE_HARDWARE);
        if (result == DXGI_ERROR_UNSUPPORTED) {
            release_device();
            result = create_device(D3D_DRIVER_TYPE_WARP);
        }
    }
    if (main_window == nullptr || FAILED(result)) {
        release_device();
        MessageBoxW(nullptr, tr(L"Could not start Direct3D.", L"N\u00e3o foi poss\u00edvel iniciar o Direct3D."),
                    L"Project Quillmar", MB_ICONERROR);
        return false;
    }

    create_render_target();
    ShowWindow(main_window, maximised ? SW_SHOWMAXIMIZED : SW_SHOWDEFAULT);
    UpdateWindow(main_window);

    create_interface_library();
    ImGui_ImplWin32_Init(main_window);
    ImGui_ImplDX11_Init(renderer.device.Get(), renderer.device_context.Get());
    load_art();
    return true;
}
