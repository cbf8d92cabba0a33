#include "update/http_client.h"

#include "platform/build_constants.h"
#include "platform/handles.h"
#include "platform/text.h"

#include <windows.h>
#include <winhttp.h>

#include <climits>
#include <cstring>
#include <vector>

// [SECTION] Repository path
// [SECTION] GET

// -----------------------------------------------------------------------------
// [SECTION] Repository path
// -----------------------------------------------------------------------------

std::wstring repository_path()
{
    const std::string prefix = "https://" + wide_to_utf8(repository_host);
    const std::string url = repository_url;
    if (url.size() < prefix.size() || url.compare(0, prefix.size(), prefix) != 0)
        return std::wstring();
    return utf8_to_wide(url.substr(prefix.size()));
}

// -----------------------------------------------------------------------------
// [SECTION] GET
// -----------------------------------------------------------------------------

namespace {

constexpr wchar_t user_agent[] = L"ProjectQuillmar-launcher";
constexpr DWORD read_chunk = 65536;

// One chunk of up to read_chunk bytes into buffer, gathered from what the
// connection has ready. Under Wine a WinHttpReadData for more than has
// arrived blocks until all of it has, however slowly it comes; asking only
// for what WinHttpQueryDataAvailable reports lets the deadline be checked
// between the pieces. chunk_out gets the bytes read; false when the body
// ended (a zero-byte answer or a failure) or the deadline passed (expired).
bool read_one_chunk(HINTERNET request, char* buffer, DWORD& chunk_out, ULONGLONG deadline, bool& expired)
{
    chunk_out = 0;
    while (chunk_out < read_chunk) {
        if (deadline != 0 && GetTickCount64() >= deadline) {
            expired = true;
            return false;
        }
        DWORD ready = 0;
        if (!WinHttpQueryDataAvailable(request, &ready) || ready == 0)
            return false;
        const DWORD wanted = ready < read_chunk - chunk_out ? ready : read_chunk - chunk_out;
        DWORD got = 0;
        if (!WinHttpReadData(request, buffer + chunk_out, wanted, &got) || got == 0)
            return false;
        chunk_out += got;
    }
    return true;
}

// The declared length, when the server gave one: room for the body is made
// once instead of growing by doubling (which would hold 1.5 times a large
// download at its peak), but never more than max_bytes plus a chunk.
void reserve_for_body(HINTERNET request, std::string& body, uint64_t max_bytes)
{
    wchar_t text[32] = {};
    DWORD size = sizeof(text);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                             WINHTTP_NO_HEADER_INDEX))
        return;
    uint64_t declared = 0;
    for (const wchar_t* at = text; *at >= L'0' && *at <= L'9'; ++at) {
        declared = declared * 10 + (uint64_t)(*at - L'0');
        if (declared > max_bytes + read_chunk)
            break;
    }
    const uint64_t room = declared < max_bytes + read_chunk ? declared : max_bytes + read_chunk;
    try {
        body.reserve((size_t)room);
    } catch (const std::exception&) {
        // Reading grows the body as it goes; it fails there if memory runs out.
    }
}

}  // namespace

int32_t http_get_in(const std::wstring& host, uint16_t port, const std::wstring& path, std::string& body_out,
                    uint64_t max_bytes, uint32_t timeout_ms, uint32_t total_limit_ms)
{
    const ULONGLONG started = GetTickCount64();
    const ULONGLONG deadline = total_limit_ms > 0 ? started + total_limit_ms : 0;
    body_out.clear();

    const unique_internet session(WinHttpOpen(user_agent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                              WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session)
        return 0;
    const int phase_limit = timeout_ms > (uint32_t)INT_MAX ? INT_MAX : (int)timeout_ms;
    WinHttpSetTimeouts(session.get(), phase_limit, phase_limit, phase_limit, phase_limit);
    // Waiting for the answer's headers has a limit of its own, which
    // WinHttpSetTimeouts leaves alone: 90 s on Windows and none at all under
    // Wine, where a server that accepts and never answers would hold the call
    // for ever. It is part of receiving, so it gets the same limit.
    DWORD response_limit = timeout_ms;
    WinHttpSetOption(session.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_limit, sizeof(response_limit));

    const unique_internet connection(WinHttpConnect(session.get(), host.c_str(), port, 0));
    if (!connection)
        return 0;
    const unique_internet request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                                     WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                     WINHTTP_FLAG_SECURE));
    if (!request)
        return 0;

    DWORD status = 0;
    DWORD status_size = sizeof(status);
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr) ||
        !WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX))
        return 0;
    if (status != 200)
        return (int32_t)status;

    reserve_for_body(request.get(), body_out, max_bytes);
    bool expired = false;
    try {
        std::vector<char> buffer(read_chunk);
        while (body_out.size() < max_bytes) {
            DWORD chunk = 0;
            const bool more = read_one_chunk(request.get(), buffer.data(), chunk, deadline, expired);
            body_out.append(buffer.data(), chunk);
            if (!more)
                break;
        }
    } catch (const std::exception&) {
        // Out of memory in the middle of the body ends reading like a failed read.
    }
    if (expired) {
        body_out.clear();
        body_out.shrink_to_fit();
        return 0;
    }
    return (int32_t)status;
}
