// The handle owners on real kernel objects: what each operation leaves open
// and what it closes.
#include "platform/handles.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

// Puts each owner around a real Windows handle, runs one ownership operation on it, and then asks
// Windows whether the raw value still answers. In the lifetime table a row gets two fresh events
// and reports which of them are open; the loop compares that with the row's expectation and closes
// what is left. A row must therefore end with no owner still holding an event it reports as open,
// or that event would be closed twice. The other tests cover the empty values and a WinHTTP
// session.
bool is_open(HANDLE handle)
{
    DWORD flags = 0;
    // The query fails for a closed handle, and that is the whole answer; the flags are not used.
    // Windows may give a closed value to a new handle, so ask before anything else is opened.
    return GetHandleInformation(handle, &flags) != 0;
}

HANDLE new_event()
{
    // Without a name each call makes a separate event, so the two handles of a row never share an
    // object.
    return CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

}  // namespace

TEST(HandleOwners, KernelHandleLifetime)
{
    struct lifetime_case {
        const char* name;
        // Gets two fresh events; returns which of them must still be open.
        std::function<std::pair<bool, bool>(HANDLE first, HANDLE second)> run;
        // Rows that do not touch the second event report it as open, which leaves it to the loop
        // to close.
        std::pair<bool, bool> open_after;
    };
    const std::vector<lifetime_case> cases = {
        {"leaving the scope closes",
         [](HANDLE first, HANDLE) {
             {
                 // The inner block ends the owner's life before is_open is asked.
                 const unique_handle owner(first);
             }
             return std::make_pair(is_open(first), true);
         },
         {false, true}},
        {"reset closes the old handle and keeps the new one",
         [](HANDLE first, HANDLE second) {
             unique_handle owner(first);
             owner.reset(second);
             // Asked while the owner still holds the event. The release that follows keeps the
             // destructor from closing it, because the loop closes it later.
             const bool second_open = is_open(second);
             (void)owner.release();
             return std::make_pair(is_open(first), second_open);
         },
         {false, true}},
        {"release gives the handle up open",
         [](HANDLE first, HANDLE) {
             HANDLE given = nullptr;
             {
                 unique_handle owner(first);
                 // After this the owner's destructor has nothing to close, so the event outlives
                 // the block.
                 given = owner.release();
                 EXPECT_FALSE(owner);
             }
             EXPECT_EQ(given, first);
             return std::make_pair(is_open(first), true);
         },
         {true, true}},
        {"a move leaves the source empty and the handle open",
         [](HANDLE first, HANDLE) {
             unique_handle source(first);
             unique_handle target(std::move(source));
             EXPECT_FALSE(source);
             EXPECT_EQ(target.get(), first);
             // Also shows that the move itself closed nothing: source and target both still exist
             // here.
             const bool open = is_open(first);
             (void)target.release();
             return std::make_pair(open, true);
         },
         {true, true}},
        {"a move assignment closes what the target held",
         [](HANDLE first, HANDLE second) {
             unique_handle target(first);
             unique_handle source(second);
             // The target already owns the first event, which the assignment has to close before
             // that value is lost.
             target = std::move(source);
             EXPECT_FALSE(source);
             EXPECT_EQ(target.get(), second);
             const bool second_open = is_open(second);
             (void)target.release();
             return std::make_pair(is_open(first), second_open);
         },
         {false, true}},
        {"put closes what was held and takes a new handle",
         [](HANDLE first, HANDLE second) {
             // The write through put stands for a Windows call that returns a handle through an
             // out parameter.
             unique_handle owner(first);
             *owner.put() = second;
             const bool second_open = is_open(second);
             (void)owner.release();
             return std::make_pair(is_open(first), second_open);
         },
         {false, true}},
    };
    for (const lifetime_case& c : cases) {
        SCOPED_TRACE(c.name);
        const HANDLE first = new_event();
        const HANDLE second = new_event();
        ASSERT_TRUE(first != nullptr && second != nullptr) << "cannot make an event";
        // This is what was really open, not what was expected, so the closing below stays right
        // even for a row that fails.
        const std::pair<bool, bool> open_after = c.run(first, second);
        EXPECT_EQ(open_after.first, c.open_after.first) << "first event";
        EXPECT_EQ(open_after.second, c.open_after.second) << "second event";
        // Whatever the case left open is closed here, once.
        if (open_after.first)
            CloseHandle(first);
        if (open_after.second)
            CloseHandle(second);
    }
}

TEST(HandleOwners, FailureValuesAreEmpty)
{
    // CreateFileW and FindFirstFileW fail with INVALID_HANDLE_VALUE, most other
    // calls with null: an owner of either has nothing to close.
    EXPECT_FALSE(unique_handle());
    EXPECT_FALSE(unique_handle(nullptr));
    EXPECT_FALSE(unique_handle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(unique_find_handle());
    // The empty value differs by type: a search handle is empty at INVALID_HANDLE_VALUE, not at
    // null.
    EXPECT_EQ(unique_find_handle().get(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(unique_bcrypt_algorithm());
    EXPECT_FALSE(unique_bcrypt_hash());
    EXPECT_FALSE(unique_internet());

    const unique_handle missing(
        CreateFileW(L"C:\\no such folder\\no such file", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(missing);
    WIN32_FIND_DATAW data;
    const unique_find_handle nothing(FindFirstFileW(L"C:\\no such folder\\*", &data));
    EXPECT_FALSE(nothing);
}

TEST(HandleOwners, WinHttpHandleClosesWithItsOwner)
{
    // Reading an option works only on a live handle, so its success stands for "still open". The
    // value read is not used.
    const auto usable = [](HINTERNET handle) {
        DWORD limit = 0;
        DWORD size = sizeof(limit);
        return WinHttpQueryOption(handle, WINHTTP_OPTION_CONNECT_TIMEOUT, &limit, &size) != 0;
    };
    HINTERNET session = nullptr;
    {
        const unique_internet owner(WinHttpOpen(L"handle test", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                                WINHTTP_NO_PROXY_BYPASS, 0));
        ASSERT_TRUE(owner);
        // The raw value is kept past its owner only to show that WinHTTP no longer accepts it.
        session = owner.get();
        EXPECT_TRUE(usable(session));
    }
    EXPECT_FALSE(usable(session));
    // This is the error of the query on the line above; a Windows call placed between the two
    // could replace it.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}
