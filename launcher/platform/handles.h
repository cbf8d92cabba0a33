// Owners of Windows handles: each closes what it holds when it goes out of
// scope, so no path out of a function can leave a handle open.
//
// One owner per kind: kernel handles (files, pipes, processes, threads, job
// objects, events), find handles, BCrypt algorithm and hash handles, WinHTTP
// session, connection and request handles, and memory the shell hands out
// (CoTaskMemAlloc'd, such as a known folder's path). They
// are movable, not copyable, and hold no state beyond the handle. COM objects
// (Direct3D, DXGI, WIC) are held in Microsoft::WRL::ComPtr from <wrl/client.h>.
//
// An owner belongs to whichever thread holds it; nothing here is shared.
#pragma once

#include <windows.h>
#include <bcrypt.h>
#include <winhttp.h>
#include <objbase.h>
#include <wrl/client.h>

// [SECTION] The owner
// [SECTION] Kinds of handle
// [SECTION] Closing now

// -----------------------------------------------------------------------------
// [SECTION] The owner
// -----------------------------------------------------------------------------

// Kind supplies empty() (the value of an owner that holds nothing), holds(h)
// (whether h is a handle to close) and close(h).
template <typename Kind>
class owned_handle {
public:
    using handle_type = typename Kind::handle_type;

    owned_handle() noexcept = default;
    explicit owned_handle(handle_type handle) noexcept : handle_(handle) {}
    ~owned_handle() { reset(); }

    owned_handle(owned_handle&& other) noexcept : handle_(other.release()) {}
    owned_handle& operator=(owned_handle&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    owned_handle(const owned_handle&) = delete;
    owned_handle& operator=(const owned_handle&) = delete;

    handle_type get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return Kind::holds(handle_); }

    // Gives the handle up without closing it; the caller closes it.
    [[nodiscard]] handle_type release() noexcept
    {
        const handle_type handle = handle_;
        handle_ = Kind::empty();
        return handle;
    }

    // Closes what is held, then holds handle.
    void reset(handle_type handle = Kind::empty()) noexcept
    {
        const handle_type old = handle_;
        handle_ = handle;
        if (Kind::holds(old))
            Kind::close(old);
    }

    // For functions that return a handle through a pointer: closes what is
    // held and lends the empty slot.
    handle_type* put() noexcept
    {
        reset();
        return &handle_;
    }

private:
    handle_type handle_ = Kind::empty();
};

// -----------------------------------------------------------------------------
// [SECTION] Kinds of handle
// -----------------------------------------------------------------------------

// CreateFileW answers INVALID_HANDLE_VALUE on failure, most other calls null:
// both mean "nothing to close".
struct kernel_handle_kind {
    using handle_type = HANDLE;
    static HANDLE empty() noexcept { return nullptr; }
    static bool holds(HANDLE handle) noexcept { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void close(HANDLE handle) noexcept { CloseHandle(handle); }
};

struct find_handle_kind {
    using handle_type = HANDLE;
    static HANDLE empty() noexcept { return INVALID_HANDLE_VALUE; }
    static bool holds(HANDLE handle) noexcept { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void close(HANDLE handle) noexcept { FindClose(handle); }
};

struct bcrypt_algorithm_kind {
    using handle_type = BCRYPT_ALG_HANDLE;
    static BCRYPT_ALG_HANDLE empty() noexcept { return nullptr; }
    static bool holds(BCRYPT_ALG_HANDLE handle) noexcept { return handle != nullptr; }
    static void close(BCRYPT_ALG_HANDLE handle) noexcept { BCryptCloseAlgorithmProvider(handle, 0); }
};

struct bcrypt_hash_kind {
    using handle_type = BCRYPT_HASH_HANDLE;
    static BCRYPT_HASH_HANDLE empty() noexcept { return nullptr; }
    static bool holds(BCRYPT_HASH_HANDLE handle) noexcept { return handle != nullptr; }
    static void close(BCRYPT_HASH_HANDLE handle) noexcept { BCryptDestroyHash(handle); }
};

struct bcrypt_key_kind {
    using handle_type = BCRYPT_KEY_HANDLE;
    static BCRYPT_KEY_HANDLE empty() noexcept { return nullptr; }
    static bool holds(BCRYPT_KEY_HANDLE handle) noexcept { return handle != nullptr; }
    static void close(BCRYPT_KEY_HANDLE handle) noexcept { BCryptDestroyKey(handle); }
};

// Sessions, connections and requests alike; each closes on its own, so
// declare a request after its connection and that after its session.
struct winhttp_handle_kind {
    using handle_type = HINTERNET;
    static HINTERNET empty() noexcept { return nullptr; }
    static bool holds(HINTERNET handle) noexcept { return handle != nullptr; }
    static void close(HINTERNET handle) noexcept { WinHttpCloseHandle(handle); }
};

// Freed with CoTaskMemFree; T is what the memory holds.
template <typename T>
struct co_task_memory_kind {
    using handle_type = T*;
    static T* empty() noexcept { return nullptr; }
    static bool holds(T* memory) noexcept { return memory != nullptr; }
    static void close(T* memory) noexcept { CoTaskMemFree(memory); }
};

using unique_handle = owned_handle<kernel_handle_kind>;
using unique_find_handle = owned_handle<find_handle_kind>;
using unique_bcrypt_algorithm = owned_handle<bcrypt_algorithm_kind>;
// Destroy a hash before the algorithm it was made from: declare it after.
using unique_bcrypt_hash = owned_handle<bcrypt_hash_kind>;
// Destroy a key before the algorithm it was imported with: declare it after.
using unique_bcrypt_key = owned_handle<bcrypt_key_kind>;
using unique_internet = owned_handle<winhttp_handle_kind>;
// A text the shell allocated, as SHGetKnownFolderPath returns it.
using unique_co_task_text = owned_handle<co_task_memory_kind<wchar_t>>;

// -----------------------------------------------------------------------------
// [SECTION] Closing now
// -----------------------------------------------------------------------------

// Closes what the owner holds at once and tells whether the close succeeded:
// for a file written through the handle, a failed close is a failed write.
// The owner holds nothing afterwards; false when it held nothing.
[[nodiscard]] inline bool close_now(unique_handle& owner) noexcept
{
    if (!owner)
        return false;
    return CloseHandle(owner.release()) != 0;
}
