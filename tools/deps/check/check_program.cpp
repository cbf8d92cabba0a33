// A GUI-subsystem wWinMain program linked -static against every dependency
// the launcher uses. It exits 0 when each library initialises, otherwise it
// prints what failed and exits with the number of the failing step.

#ifndef ZIP_STATIC
#error "libzip::zip must define ZIP_STATIC for its users"
#endif

#include <windows.h>

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_impl_dx11.h>
#include <imgui_impl_win32.h>
#include <zip.h>

#include <cstdio>

// imgui_impl_win32.h leaves this declaration for the application to write.
extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND, UINT, WPARAM, LPARAM);

// The smallest valid archive: an end-of-central-directory record and nothing else.
static const unsigned char empty_archive[22] = {0x50, 0x4b, 0x05, 0x06};

static int fail(int step, const char* what, const char* detail)
{
    std::fprintf(stderr, "deps check step %d failed: %s: %s\n", step, what, detail);
    return step;
}

static int check_sdl()
{
    if (!SDL_Init(SDL_INIT_GAMEPAD))
        return fail(1, "SDL_Init(SDL_INIT_GAMEPAD)", SDL_GetError());
    SDL_Quit();
    return 0;
}

static int check_libzip()
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(empty_archive, sizeof empty_archive, 0, &error);
    if (!source)
        return fail(2, "zip_source_buffer_create", zip_error_strerror(&error));
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        zip_source_free(source);
        return fail(2, "zip_open_from_source", zip_error_strerror(&error));
    }
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    zip_discard(archive);
    if (entries != 0)
        return fail(2, "zip_get_num_entries", "an empty archive reported entries");
    return 0;
}

static int check_imgui()
{
    // Taking the backends' addresses makes the linker resolve them from imgui::imgui.
    void* volatile backends[] = {
        reinterpret_cast<void*>(&ImGui_ImplWin32_Init),
        reinterpret_cast<void*>(&ImGui_ImplWin32_WndProcHandler),
        reinterpret_cast<void*>(&ImGui_ImplWin32_Shutdown),
        reinterpret_cast<void*>(&ImGui_ImplDX11_Init),
        reinterpret_cast<void*>(&ImGui_ImplDX11_RenderDrawData),
        reinterpret_cast<void*>(&ImGui_ImplDX11_Shutdown),
    };
    for (void* backend : backends)
        if (!backend)
            return fail(3, "imgui backends", "a backend entry point is null");

    if (!IMGUI_CHECKVERSION())
        return fail(3, "IMGUI_CHECKVERSION", "header and library disagree");
    ImGuiContext* context = ImGui::CreateContext();
    if (!context)
        return fail(3, "ImGui::CreateContext", "returned null");
    ImGui::DestroyContext(context);
    return 0;
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    if (int failed = check_sdl())
        return failed;
    if (int failed = check_libzip())
        return failed;
    if (int failed = check_imgui())
        return failed;
    std::fprintf(stderr, "deps check program: SDL3 %d, libzip %s, imgui %s\n", SDL_GetVersion(), LIBZIP_VERSION,
                 ImGui::GetVersion());
    return 0;
}
