// The HTTPS client against the real local release server
// (support/release_server.py, which runs this program): statuses, bodies, the
// size cap, redirects, and the servers that fail or stall in each way, each
// ended within its time limits.
#include "platform/build_constants.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "test_files.h"
#include "update/http_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

namespace {

// An unset variable, an empty one and one too long for the buffer all come back as an empty
// string, so callers need only one check.
std::wstring environment_value(const wchar_t* name)
{
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    // On success the call returns the length without the terminator, at most 1023 here. For a
    // longer value it returns the size it would need, which is above 1024, and the buffer must not
    // be read then.
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// The server's ports and its folder, as it exported them.
struct release_server {
    uint16_t https = 0;
    uint16_t untrusted = 0;
    uint16_t closed = 0;
    std::wstring root;
};

// _wtoi turns an empty string into 0, so a port that was not exported stays 0, the value SetUp
// treats as missing.
release_server the_server()
{
    release_server server;
    server.https = (uint16_t)_wtoi(environment_value(L"QUILLMAR_TEST_HTTPS_PORT").c_str());
    server.untrusted = (uint16_t)_wtoi(environment_value(L"QUILLMAR_TEST_UNTRUSTED_PORT").c_str());
    server.closed = (uint16_t)_wtoi(environment_value(L"QUILLMAR_TEST_CLOSED_PORT").c_str());
    server.root = environment_value(L"QUILLMAR_TEST_RELEASE_ROOT");
    return server;
}

class HttpClient : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so without the server a test ends
    // with this one message instead of a row of failed requests.
    void SetUp() override
    {
        server = the_server();
        ASSERT_TRUE(server.https != 0 && server.untrusted != 0 && server.closed != 0 && !server.root.empty())
            << "run under tests/support/release_server.py, which exports QUILLMAR_TEST_HTTPS_PORT and the rest";
    }

    // Puts a file on the server, below its root folder.
    void publish(const std::wstring& name, const std::string& bytes)
    {
        // The assertion returns from publish only. The test that called it goes on, already marked
        // as failed, and the requests for that file then fail as well.
        ASSERT_TRUE(write_file_making_folders(path_join(server.root, name), bytes)) << narrow(name);
    }

    release_server server;
};

// A case names the port by its role, and the loop looks up the number that the server exported for
// this run.
enum class port_kind { https, untrusted, closed };

}  // namespace

TEST_F(HttpClient, AnswersAndFailuresOfTheServer)
{
    // The sizes sit on both sides of the limits used below: 100 bytes is under the 4096-byte cap,
    // 10000 is over that cap but under one 65536-byte chunk, and 200000 is three full chunks
    // (196608) plus 3392 bytes.
    const std::string small = pattern_bytes(100, 1);
    const std::string medium = pattern_bytes(10000, 2);
    const std::string large = pattern_bytes(200000, 3);
    const std::string tiny = "0123456789";
    publish(L"small.txt", small);
    publish(L"medium.bin", medium);
    publish(L"large.bin", large);
    publish(L"tiny.txt", tiny);
    publish(L"quillmar-test\\releases\\releases\\download\\launcher-latest\\version.txt", small);

    // A status of -1 stands for "anything but 200".
    constexpr int32_t not_ok = -1;
    // 64 MiB, far above the largest file, so in these rows the cap cannot be what ends the read.
    constexpr uint64_t whole = 64ull << 20;
    // A status of 0 is expected where no usable answer came: silence, a refused connection, a
    // rejected certificate or the overall limit. A total_limit_ms of 0 is used by the rows that do
    // not test that limit.
    struct get_case {
        const char* name;
        port_kind port;
        std::wstring path;
        uint64_t max_bytes;
        uint32_t timeout_ms;
        uint32_t total_limit_ms;
        int32_t status;
        std::string body;
        // The call must have returned within this many milliseconds; a bound
        // against hanging, well above what each case needs.
        uint64_t bound_ms;
    };
    // The cap is compared after a whole chunk has been added, so it can be overshot. With a cap of
    // 65537 the first chunk leaves 65536, still below it, and the second brings 131072, where
    // reading stops. A body cut off by the server keeps status 200 and the half that arrived,
    // while one ended by the overall limit gives status 0 and no bytes.
    const std::vector<get_case> cases = {
        // answers
        {"a file is read whole", port_kind::https, L"/large.bin", whole, 5000, 0, 200, large, 30000},
        {"a small file under a 4096-byte cap is read whole", port_kind::https, L"/small.txt", 4096, 5000, 0, 200, small,
         30000},
        {"a release's path below the root", port_kind::https,
         L"/quillmar-test/releases/releases/download/launcher-latest/version.txt", 4096, 5000, 0, 200, small, 30000},
        {"a missing file is 404 with no body", port_kind::https, L"/missing.bin", whole, 5000, 0, 404, "", 30000},
        // the size cap keeps the chunk that reaches it whole
        {"a 4096-byte cap ends after the first chunk", port_kind::https, L"/large.bin", 4096, 5000, 0, 200,
         large.substr(0, 65536), 30000},
        {"a cap one past a chunk ends after the second", port_kind::https, L"/large.bin", 65537, 5000, 0, 200,
         large.substr(0, 131072), 30000},
        {"a cap exactly one chunk ends after it", port_kind::https, L"/large.bin", 65536, 5000, 0, 200,
         large.substr(0, 65536), 30000},
        {"a file under one chunk is whole even past the cap", port_kind::https, L"/medium.bin", 4096, 5000, 0, 200,
         medium, 30000},
        // redirects are followed; the final answer counts
        {"a redirect to a second path", port_kind::https, L"/redirect/small.txt", 4096, 5000, 0, 200, small, 30000},
        {"a redirect to another host and port", port_kind::https, L"/elsewhere/large.bin", whole, 5000, 0, 200, large,
         30000},
        {"a redirect to a missing file is that 404", port_kind::https, L"/redirect/missing.bin", 4096, 5000, 0, 404, "",
         30000},
        {"an endless redirect loop", port_kind::https, L"/loop/0", 4096, 5000, 0, not_ok, "", 60000},
        // servers that fail
        {"a server that accepts and never answers", port_kind::https, L"/hang/version.txt", 4096, 1500, 0, 0, "",
         15000},
        {"a closed port", port_kind::closed, L"/small.txt", 4096, 1500, 0, 0, "", 15000},
        {"an untrusted certificate", port_kind::untrusted, L"/small.txt", 4096, 5000, 0, 0, "", 30000},
        {"a body cut off in the middle", port_kind::https, L"/close/large.bin", whole, 5000, 0, 200,
         large.substr(0, large.size() / 2), 30000},
        // the overall limit
        {"a drip-feeding server hits the overall limit", port_kind::https, L"/drip/200/small.txt", whole, 5000, 1500, 0,
         "", 15000},
        {"a slow body that ends within the overall limit", port_kind::https, L"/drip/20/tiny.txt", whole, 5000, 20000,
         200, tiny, 20000},
    };

    for (const get_case& row : cases) {
        SCOPED_TRACE(row.name);
        const uint16_t port = row.port == port_kind::https       ? server.https
                              : row.port == port_kind::untrusted ? server.untrusted
                                                                 : server.closed;
        // The string starts with old text, so a call that fails without clearing it is caught by
        // the rows that expect an empty body.
        std::string body = "left over from before";
        const ULONGLONG started = GetTickCount64();
        const int32_t status =
            http_get_in(L"localhost", port, row.path, body, row.max_bytes, row.timeout_ms, row.total_limit_ms);
        const ULONGLONG elapsed = GetTickCount64() - started;
        // The redirect loop has no single right status. It must not pass for a success, and its
        // body must still be empty.
        if (row.status == not_ok) {
            EXPECT_NE(status, 200);
        } else {
            EXPECT_EQ(status, row.status);
        }
        // The sizes are compared on their own to give a readable failure. The bytes are compared
        // inside EXPECT_TRUE because EXPECT_EQ would print up to 200000 of them.
        EXPECT_EQ(body.size(), row.body.size());
        EXPECT_TRUE(body == row.body) << "the body differs from the expected bytes";
        EXPECT_LE(elapsed, row.bound_ms) << "took " << elapsed << " ms";
    }
}

// Needs no server, so it does not use the fixture. Host and path are joined again and must give
// the build's URL exactly.
TEST(RepositoryPath, IsTheBuildsUrlAfterItsHost)
{
    const std::wstring path = repository_path();
    ASSERT_FALSE(path.empty()) << repository_url;
    EXPECT_EQ(L"https://" + std::wstring(repository_host) + path, utf8_to_wide(repository_url));
    // "/owner/name": a slash, a name, a slash, a name.
    ASSERT_EQ(path[0], L'/');
    // The search starts at 1 to pass over the leading slash. For "/owner/name" it finds 6: above
    // 1, so the owner is not empty; 7 is below the size of 11, so the name is not empty; and no
    // slash follows.
    const size_t second = path.find(L'/', 1);
    ASSERT_NE(second, std::wstring::npos) << narrow(path);
    EXPECT_GT(second, 1u);
    EXPECT_LT(second + 1, path.size());
    EXPECT_EQ(path.find(L'/', second + 1), std::wstring::npos) << narrow(path);
}
