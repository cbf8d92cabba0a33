// The USA check's thread against what can go wrong around it: a check that is
// still hashing when a newer refresh runs, no thread to run on, and no memory
// for its buffer. Real files and the real hash throughout; a stand-in hash
// only holds one check back.
#include "usa_check_wait.h"
#include "install/file_digest.h"
#include "install/game_folder.h"
#include "platform/folders.h"
#include "platform/job_thread.h"
#include "platform/path_rules.h"
#include "refused_allocations.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <windows.h>

namespace {

std::wstring make_game(const std::wstring& root, const std::string& bytes)
{
    const std::wstring xex = path_join(root, L"game\\default.xex");
    EXPECT_TRUE(write_file_making_folders(xex, bytes)) << narrow(xex);
    return xex;
}

// The check of one chosen file waits inside its hash until the test lets it
// go; every other file is hashed at once. The held check's thread is kept as
// a handle, so the test can wait for it to end.
struct held_check {
    static std::wstring path;
    static HANDLE entered;
    static HANDLE release;
    static HANDLE thread;

    static std::string digest(const std::wstring& file)
    {
        if (file == path) {
            DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, SYNCHRONIZE, FALSE,
                            0);
            SetEvent(entered);
            WaitForSingleObject(release, 60000);
        }
        return sha256_file_hex(file);
    }
};
std::wstring held_check::path;
HANDLE held_check::entered = nullptr;
HANDLE held_check::release = nullptr;
HANDLE held_check::thread = nullptr;

class UsaCheckHeldBack : public ::testing::Test {
protected:
    void SetUp() override
    {
        held_check::entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        held_check::release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        held_check::thread = nullptr;
        set_usa_check_digest_for_testing(held_check::digest);
    }
    void TearDown() override
    {
        SetEvent(held_check::release);
        if (held_check::thread != nullptr) {
            WaitForSingleObject(held_check::thread, 60000);
            CloseHandle(held_check::thread);
        }
        set_usa_check_digest_for_testing(nullptr);
        CloseHandle(held_check::entered);
        CloseHandle(held_check::release);
    }
};

}  // namespace

TEST_F(UsaCheckHeldBack, OnlyTheNewestRefreshsCheckStores)
{
    // The first refresh finds the USA game; its check is held while a newer
    // refresh runs, and is let go only after the newer one has published.
    enum newer_refresh { none, other_game, no_game };
    struct stale_case {
        const char* name;
        newer_refresh newer;
        int state;
    };
    const std::vector<stale_case> cases = {
        {"no newer refresh: the held check stores its verdict", none, usa_confirmed},
        {"a newer refresh found another game: its verdict stays", other_game, not_usa},
        {"a newer refresh found no game: not installed stays", no_game, not_installed},
    };
    int index = 0;
    for (const stale_case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetEvent(held_check::entered);
        ResetEvent(held_check::release);
        const std::wstring folder = make_scratch_folder(L"usa-stale-" + std::to_wstring(index++));
        const std::wstring usa_root = path_join(folder, L"usa");
        const std::wstring other_root = path_join(folder, L"other");
        const std::wstring launcher = path_join(folder, L"launcher");
        ASSERT_TRUE(create_directories(extended_length_path(launcher)));
        held_check::path = make_game(usa_root, "the USA disc's default.xex");
        make_game(other_root, "another disc's default.xex");
        const std::string usa_digest = sha256_file_hex(held_check::path);
        ASSERT_EQ(usa_digest.size(), 64u);

        refresh_game_state_in({usa_root}, launcher, usa_digest);
        ASSERT_EQ(WaitForSingleObject(held_check::entered, 30000), (DWORD)WAIT_OBJECT_0) << "the check never hashed";
        EXPECT_EQ(game_state.load(), checking);
        if (c.newer == other_game) {
            refresh_game_state_in({other_root}, launcher, usa_digest);
            EXPECT_EQ(wait_for_usa_check(), not_usa);
        } else if (c.newer == no_game) {
            refresh_game_state_in({path_join(folder, L"missing")}, launcher, usa_digest);
            EXPECT_EQ(game_state.load(), not_installed);
        }

        SetEvent(held_check::release);
        ASSERT_EQ(WaitForSingleObject(held_check::thread, 30000), (DWORD)WAIT_OBJECT_0) << "the held check did not end";
        CloseHandle(held_check::thread);
        held_check::thread = nullptr;
        EXPECT_EQ(game_state.load(), c.state);
    }
}

TEST(UsaCheck, NoThreadOrNoMemoryMeansNotUsa)
{
    const std::wstring folder = make_scratch_folder(L"usa-boundary");
    const std::wstring xex = make_game(folder, "quillmar test default.xex");
    const std::string digest = sha256_file_hex(xex);  // would confirm it, if it were hashed
    struct boundary_case {
        const char* name;
        int threads_refused;
        size_t smallest_refused_allocation;  // 0: none refused
    };
    const std::vector<boundary_case> cases = {
        {"no thread for the check", 1, 0},
        {"no memory for the 1 MiB read buffer", 0, digest_chunk_size},
    };
    for (const boundary_case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::unique_ptr<refused_allocations> refused;
            if (c.smallest_refused_allocation != 0)
                refused.reset(new refused_allocations(c.smallest_refused_allocation));
            refuse_threads_for_testing(c.threads_refused);
            start_usa_check(xex, digest);
            refuse_threads_for_testing(0);
            EXPECT_EQ(wait_for_usa_check(), not_usa);
            if (c.smallest_refused_allocation != 0) {
                EXPECT_GE(refused_allocation_count(), 1u) << "the hash's buffer was never asked for";
            }
        }
        // The same file with everything available: confirmed.
        start_usa_check(xex, digest);
        EXPECT_EQ(wait_for_usa_check(), usa_confirmed);
    }
}
