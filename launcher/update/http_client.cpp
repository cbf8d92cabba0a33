#include "update/http_client.h"

#include "platform/build_constants.h"
#include "platform/text.h"

#include <windows.h>
#include <winhttp.h>

#include <cstring>

static const DWORD read_chunk_size = 65536;

namespace {

// One WinHTTP handle, closed when it goes; declared in the order they are
// opened, so they close request first, session last.
struct internet_handle {
    HINTERNET handle = nullptr;
    explicit internet_handle(HINTERNET opened) : handle(opened) {}
    internet_handle(const internet_handle&) = delete;
    internet_handle& operator=(const internet_handle&) = delete;
    ~internet_handle()
    {
        if (handle != nullptr)
            WinHttpCloseHandle(handle);
    }
    explicit operator bool() const { return handle != nullptr; }
};

}  // namespace

std::wstring repository_path()
{
    const std::string prefix = "https://" + wide_to_utf8(repository_host);
    const std::string url = repository_url;
    if (url.size() < prefix.size() || url.compare(0, prefix.size(), prefix) != 0)
        return std::wstring();
    return utf8_to_wide(url.substr(prefix.size()));
}

// The body's length as the response announces it, 0 when it does not.
static uint64_t announced_length(HINTERNET request)
{
    wchar_t text[32] = {};
    DWORD size = sizeof text;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                             WINHTTP_NO_HEADER_INDEX))
        return 0;
    uint64_t value = 0;
    for (const wchar_t* c = text; *c >= L'0' && *c <= L'9'; ++c) {
        value = value * 10 + (uint64_t)(*c - L'0');
        if (value > (1ull << 40))
            return 0;
    }
    return value;
}

int32_t http_get_in(const std::wstring& host, uint16_t port, const std::wstring& path, std::string& body_out,
                    uint64_t max_bytes, uint32_t timeout_ms, uint32_t total_limit_ms)
{
    const ULONGLONG started = GetTickCount64();
    body_out.clear();
    internet_handle session(WinHttpOpen(L"ProjectQuillmar-launcher", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                        WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session)
        return 0;
    const int limit = timeout_ms > 0x7FFFFFFF ? 0x7FFFFFFF : (int)timeout_ms;
    WinHttpSetTimeouts(session.handle, limit, limit, limit, limit);
    internet_handle connection(WinHttpConnect(session.handle, host.c_str(), port, 0));
    if (!connection)
        return 0;
    internet_handle request(WinHttpOpenRequest(connection.handle, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                               WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
    if (!request)
        return 0;

    DWORD status = 0;
    DWORD status_size = sizeof status;
    if (!WinHttpSendRequest(request.handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.handle, nullptr) ||
        !WinHttpQueryHeaders(request.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX))
        return 0;
    if (status != 200)
        return (int32_t)status;

    // One allocation for an announced body, so 64 MiB never costs twice that.
    const uint64_t announced = announced_length(request.handle);
    if (announced > 0)
        body_out.reserve((size_t)(announced < max_bytes ? announced : max_bytes + read_chunk_size));
    std::string chunk(read_chunk_size, '\0');
    while (body_out.size() < max_bytes) {
        DWORD got = 0;
        if (!WinHttpReadData(request.handle, &chunk[0], read_chunk_size, &got) || got == 0)
            break;
        body_out.append(chunk.data(), got);
        if (total_limit_ms > 0 && GetTickCount64() - started > total_limit_ms) {
            body_out.clear();
            body_out.shrink_to_fit();
            return 0;
        }
    }
    return (int32_t)status;
}

int32_t http_get(const std::wstring& host, const std::wstring& path, std::string& body_out, uint64_t max_bytes,
                 uint32_t timeout_ms)
{
    return http_get_in(host, repository_port, path, body_out, max_bytes, timeout_ms, 0);
}
