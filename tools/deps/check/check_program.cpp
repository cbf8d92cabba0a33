// A GUI-subsystem wWinMain program linked -static against every dependency
// the launcher uses. It exits 0 when each library initialises, otherwise it
// prints what failed and exits with the number of the failing step.

#ifndef ZIP_STATIC
#error "libzip::zip must define ZIP_STATIC for its users"
#endif

#include <windows.h>

#include <SDL3/SDL.h>
#include <blake3.h>
#include <imgui.h>
#include <imgui_impl_dx11.h>
#include <imgui_impl_win32.h>
#include <zip.h>

#include <cstdio>
#include <cstring>

// imgui_impl_win32.h leaves this declaration for the application to write.
extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND, UINT, WPARAM, LPARAM);

// The smallest valid archive: an end-of-central-directory record and nothing else.
static const unsigned char empty_archive[22] = {0x50, 0x4b, 0x05, 0x06};

// Hands the step number back so that a check can report and leave in one return statement. The
// number travels up unchanged to become the exit code, so steps start at 1 and 0 is left to mean
// success.
static int fail(int step, const char* what, const char* detail)
{
    std::fprintf(stderr, "deps check step %d failed: %s: %s\n", step, what, detail);
    return step;
}

// Starts only the gamepad subsystem, so no window or video driver is needed for this step.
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
    // The 0 tells libzip not to free the buffer, which is static storage and must never reach
    // free().
    zip_source_t* source = zip_source_buffer_create(empty_archive, sizeof empty_archive, 0, &error);
    if (!source)
        return fail(2, "zip_source_buffer_create", zip_error_strerror(&error));
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        // A failed open leaves the source with the caller; after a successful one the archive owns
        // it and zip_discard releases it.
        zip_source_free(source);
        return fail(2, "zip_open_from_source", zip_error_strerror(&error));
    }
    // The count has to be read before the discard, which frees the archive without writing
    // anything back.
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    zip_discard(archive);
    if (entries != 0)
        return fail(2, "zip_get_num_entries", "an empty archive reported entries");
    return 0;
}

// Creates no window or D3D11 device: the backends are only linked, while the core library is
// really run by making and destroying a context.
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
    // The array's elements are volatile, so these reads must really happen and the compiler cannot
    // drop the addresses as known to be non-null.
    for (void* backend : backends)
        if (!backend)
            return fail(3, "imgui backends", "a backend entry point is null");

    // Compares the version string and struct sizes this file was compiled with against those
    // inside the library.
    if (!IMGUI_CHECKVERSION())
        return fail(3, "IMGUI_CHECKVERSION", "header and library disagree");
    ImGuiContext* context = ImGui::CreateContext();
    if (!context)
        return fail(3, "ImGui::CreateContext", "returned null");
    ImGui::DestroyContext(context);
    return 0;
}

static int check_blake3()
{
    // BLAKE3 of "abc", from Debian's b3sum.
    static const unsigned char expected[BLAKE3_OUT_LEN] = {0x64, 0x37, 0xb3, 0xac, 0x38, 0x46, 0x51, 0x33,
                                                           0xff, 0xb6, 0x3b, 0x75, 0x27, 0x3a, 0x8d, 0xb5,
                                                           0x48, 0xc5, 0x58, 0x46, 0x5d, 0x79, 0xdb, 0x03,
                                                           0xfd, 0x35, 0x9c, 0x6c, 0xd5, 0xbd, 0x9d, 0x85};
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    // Length 3 leaves out the literal's terminating zero, which would change the digest.
    blake3_hasher_update(&hasher, "abc", 3);
    unsigned char digest[BLAKE3_OUT_LEN];
    blake3_hasher_finalize(&hasher, digest, sizeof digest);
    if (std::memcmp(digest, expected, sizeof digest) != 0)
        return fail(4, "blake3_hasher_finalize", "the digest of \"abc\" is wrong");
    return 0;
}

// Stops at the first failure: if libzip fails, the exit code is 2 and the imgui and BLAKE3 checks
// never run.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    if (int failed = check_sdl())
        return failed;
    if (int failed = check_libzip())
        return failed;
    if (int failed = check_imgui())
        return failed;
    if (int failed = check_blake3())
        return failed;
    // SDL packs its version into one integer, so 3.2.10 prints as 3002010. LIBZIP_VERSION comes
    // from the header, while the other three values are asked of the linked libraries.
    std::fprintf(stderr, "deps check program: SDL3 %d, libzip %s, imgui %s, BLAKE3 %s\n", SDL_GetVersion(),
                 LIBZIP_VERSION, ImGui::GetVersion(), blake3_version());
    return 0;
}
