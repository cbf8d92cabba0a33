// The update check's release path and the launcher download against the local
// HTTPS release server (tests/support/release_server.py): each answer a
// release can give, what the download leaves on disk after each failure, and
// the releases a build with trusted keys takes or refuses.
//
// [SECTION] Release server
// [SECTION] Release check
// [SECTION] Download and swap
// [SECTION] Signed releases
#include "child_processes.h"
#include "install/file_digest.h"
#include "platform/folders.h"
#include "platform/handles.h"
#include "platform/path_rules.h"
#include "test_files.h"
#include "update/http_client.h"
#include "update/self_update.h"
#include "update/update_check.h"

#include <gtest/gtest.h>

#include <windows.h>

// -----------------------------------------------------------------------------
// [SECTION] Release server
// -----------------------------------------------------------------------------

namespace {

// Returns the variable's text, or an empty string when it is unset, empty or too long for the
// buffer. A caller cannot tell these apart, so SetUp treats an empty folder or a zero port as not
// being run under the server.
std::wstring environment_value(const wchar_t* name)
{
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    // On success GetEnvironmentVariableW returns the length without the terminator; when the
    // buffer is too small it returns the size needed, terminator included. So a value of 1023
    // characters fits, and one of 1024 reports 1025 and is dropped instead of being read past the
    // buffer.
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// _wtoi gives 0 for text without leading digits, so an unset variable becomes port 0, which SetUp
// refuses for the main port.
uint16_t port_of(const wchar_t* name)
{
    return (uint16_t)_wtoi(environment_value(name).c_str());
}

// The served folder; a file below it at "a/b" answers GET /a/b.
std::wstring release_root()
{
    return environment_value(L"QUILLMAR_TEST_RELEASE_ROOT");
}

// Publishes bytes at a path below the served folder ("/x/y").
void publish(const std::wstring& path, const std::string& bytes)
{
    // Drops the leading slash, so the path must start with one: "/x/y" becomes "x\y" below the
    // served folder.
    std::wstring local = path.substr(1);
    for (wchar_t& c : local)
        if (c == L'/')
            c = L'\\';
    // A failed ASSERT in a helper returns from the helper alone. The test is marked as failed but
    // runs on to its own checks.
    ASSERT_TRUE(write_file_making_folders(path_join(release_root(), local), bytes));
}

// googletest builds a new fixture for each test and skips the test body when an ASSERT in SetUp
// fails, so the tests below can rely on a non-zero port and a known folder to publish into.
class ReleaseServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = port_of(L"QUILLMAR_TEST_HTTPS_PORT");
        ASSERT_NE(port, 0) << "run by the CTest entry network_tests, under release_server.py";
        ASSERT_FALSE(release_root().empty());
    }
    uint16_t port = 0;
};

// The launcher under test is usually built from commit_a while the releases are made from
// commit_b. The first seven characters of commit_b are what the checks expect as latest_short.
const std::string commit_a = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const std::string commit_b = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
// 64 hexadecimal digits, so it has the form of a SHA-256. Where a test needs a well-formed digest
// that does not fit the served executable, it uses this one.
const std::string digest_text = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";

// A Windows executable's first bytes followed by filler, size bytes in all.
std::string executable_bytes(size_t size, uint32_t seed)
{
    // Size must be at least 2, as the first two bytes are overwritten. The same size and seed have
    // to give the same bytes each time: DownloadReplacesTheLauncher publishes seed 11 and builds
    // it a second time to compare with what was installed.
    std::string bytes = pattern_bytes(size, seed);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    return bytes;
}

}  // namespace

// -----------------------------------------------------------------------------
// [SECTION] Release check
// -----------------------------------------------------------------------------

TEST_F(ReleaseServer, ReleaseCheck)
{
    const std::wstring base = L"/check/releases/download/launcher-latest/";
    // A complete record of 130 bytes: 10 for the release, 48 for the commit and 72 for the digest,
    // newlines included. The cases vary how it is served and what the launcher claims to be, not
    // the record itself.
    const std::string release_5 = "release 5\ncommit " + commit_b + "\nsha256 " + digest_text + "\n";
    publish(base + L"version.txt", release_5);
    publish(base + L"unnumbered.txt", "commit " + commit_b + "\nsha256 " + digest_text + "\n");
    publish(base + L"html.txt", "<html><body>Not here</body></html>");
    // The keys after the first 64 KiB chunk are never read.
    publish(base + L"long.txt", std::string(70000, '#') + "\n" + release_5);
    // The opposite of long.txt: the record fills the first 130 bytes and the filler comes after
    // it. The file is larger than one 64 KiB chunk, yet the check must still make its offer from
    // the part it reads.
    publish(base + L"capped.txt", release_5 + std::string(100000, '#'));

    struct check_case {
        const char* name;
        std::wstring asset;
        uint16_t port;
        std::string compared;
        // 0 stands for a developer build, which any numbered release is newer than.
        uint64_t own_release;
        UpdateState state;
        std::string latest_short;
        std::string sha256;  // only an offer carries the digest
        std::string error_text;
    };
    // The served release is number 5. Own numbers 4 and 0 are below it and get an offer; 5, 6 and
    // 999999999999999999 do not. The commit is not what decides: with number 5 the answer is the
    // same whether the launcher has commit_a or commit_b. A record without a number is an error
    // even for a developer build, and a launcher without a full commit is refused although its
    // number 4 would qualify.
    const std::vector<check_case> cases = {
        // the release number decides
        {"a newer release", L"version.txt", port, commit_a, 4, UpdateState::UpdateAvailable, "bbbbbbb", digest_text,
         ""},
        {"a developer build takes any release", L"version.txt", port, commit_a, 0, UpdateState::UpdateAvailable,
         "bbbbbbb", digest_text, ""},
        {"this build is the release", L"version.txt", port, commit_b, 5, UpdateState::UpToDate, "bbbbbbb", "", ""},
        {"another build under the same number", L"version.txt", port, commit_a, 5, UpdateState::UpToDate, "bbbbbbb", "",
         ""},
        {"an older release served again", L"version.txt", port, commit_a, 6, UpdateState::UpToDate, "bbbbbbb", "", ""},
        {"far below this build", L"version.txt", port, commit_a, 999999999999999999ull, UpdateState::UpToDate,
         "bbbbbbb", "", ""},
        {"a version.txt without a release number", L"unnumbered.txt", port, commit_a, 0, UpdateState::Error, "", "",
         "version.txt: unexpected content"},
        // answers of a release
        {"a build without a commit", L"version.txt", port, "", 4, UpdateState::Error, "", "", "unknown build"},
        {"a short override is no commit", L"version.txt", port, "abc", 4, UpdateState::Error, "", "", "unknown build"},
        {"the asset is missing", L"missing.txt", port, commit_a, 4, UpdateState::Error, "", "",
         "version.txt: HTTP 404"},
        {"a page instead of the file", L"html.txt", port, commit_a, 4, UpdateState::Error, "", "",
         "version.txt: unexpected content"},
        {"keys beyond the first chunk", L"long.txt", port, commit_a, 4, UpdateState::Error, "", "",
         "version.txt: unexpected content"},
        {"a long file read up to its first chunk", L"capped.txt", port, commit_a, 4, UpdateState::UpdateAvailable,
         "bbbbbbb", digest_text, ""},
        // no server
        {"nothing listens", L"version.txt", port_of(L"QUILLMAR_TEST_CLOSED_PORT"), commit_a, 4, UpdateState::Error, "",
         "", "GitHub not reachable"},
        {"a certificate nobody trusts", L"version.txt", port_of(L"QUILLMAR_TEST_UNTRUSTED_PORT"), commit_a, 4,
         UpdateState::Error, "", "", "GitHub not reachable"},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so nothing carries over. trusted_keys is left unset here,
        // which is why the unsigned records of this test can be offered.
        UpdateCheckSources sources;
        sources.compared_commit = c.compared;
        sources.release_number = c.own_release;
        sources.host = L"localhost";
        sources.port = c.port;
        sources.version_path = base + c.asset;
        const UpdateStatus status = run_update_check_in(sources);
        EXPECT_EQ(status.state, c.state);
        EXPECT_EQ(status.latest_short, c.latest_short);
        EXPECT_EQ(status.launcher_sha256, c.sha256);
        EXPECT_EQ(status.error_text, c.error_text);
        // Offers, up-to-date answers and errors alike expect a count of -1 and no subjects: the
        // release path supplies no list of changes.
        EXPECT_EQ(status.change_count, -1);
        EXPECT_TRUE(status.change_subjects.empty());
    }
}

// -----------------------------------------------------------------------------
// [SECTION] Download and swap
// -----------------------------------------------------------------------------

namespace {

// A launcher folder of its own with a stand-in for the running executable.
struct launcher_copy {
    std::wstring folder;
    std::wstring executable;
    // Kept in memory so that a test can later tell whether the file at executable, or the one
    // moved to .old, still is the launcher it started with. Seed 7 is used for no release in these
    // tests, so the two cannot be mistaken for each other.
    std::string running_bytes;

    explicit launcher_copy(const std::wstring& name)
    {
        folder = make_scratch_folder(name);
        executable = path_join(folder, L"ProjectQuillmar.exe");
        running_bytes = executable_bytes(1100000, 7);
        write_whole_file(executable, running_bytes);
    }
    std::string bytes_of(const std::wstring& path) const
    {
        std::string bytes;
        // An unreadable file gives a marker instead of an empty string. The marker equals none of
        // the executables compared against it, so a missing file fails the comparison.
        return read_whole_file(path, bytes) ? bytes : std::string("<missing>");
    }
};

}  // namespace

// There are two ways to succeed. A release without handover_record is swapped in by two moves: the
// running launcher to .old, then .new to the launcher's name. A release that carries the record is
// left as .new, and the running launcher keeps its name. Each case checks which way was taken,
// what is on disk afterwards, and that the checked file was held in between.
TEST_F(ReleaseServer, DownloadReplacesTheLauncher)
{
    // A launcher that signals the hand-over carries handover_record.
    std::string signalling = executable_bytes(3 * 1048576 + 123, 12);
    const std::string record = handover_record;
    // Overwrites as many bytes as the record has, so the size stays 3145851. Offset 2000000 lies
    // deep in the body, so the record is found only if the download is searched well beyond its
    // first bytes.
    signalling.replace(2000000, record.size(), record);
    publish(L"/swap/ProjectQuillmar.exe", executable_bytes(3 * 1048576 + 123, 11));
    publish(L"/swap/signalling/ProjectQuillmar.exe", signalling);
    struct success_case {
        const char* name;
        std::wstring path;
        bool signals_ready;
    };
    // Release assets answer with a redirect to another host.
    const std::vector<success_case> cases = {
        {"served directly", L"/swap/ProjectQuillmar.exe", false},
        {"through a redirect to another host", L"/elsewhere/swap/ProjectQuillmar.exe", false},
        {"a launcher that signals when it is up", L"/swap/signalling/ProjectQuillmar.exe", true},
    };
    for (const success_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string release = c.signals_ready ? signalling : executable_bytes(3 * 1048576 + 123, 11);
        launcher_copy launcher(L"download-swap");
        // A leftover of an earlier update is replaced.
        ASSERT_TRUE(write_whole_file(launcher.executable + L".old", "older still"));
        LauncherDownload download;
        download.executable_path = launcher.executable;
        download.host = L"localhost";
        download.port = port;
        download.path = c.path;
        // Computes the expected digest from memory through a reader that works like ReadFile. The
        // lambda keeps its position in offset between calls, hence mutable. With a capacity of
        // 65536, the 3145851 bytes would come as 48 full reads, then one of 123, then one of 0.
        download.expected_sha256 = sha256_hex_of_reads(
            [&release, offset = size_t(0)](void* buffer, uint32_t capacity, uint32_t* transferred) mutable {
                // Once everything is delivered this becomes 0. The reader still returns true, so a
                // transfer of 0 bytes is the one sign that the data has ended.
                const size_t now = std::min<size_t>(capacity, release.size() - offset);
                memcpy(buffer, release.data() + offset, now);
                offset += now;
                *transferred = (uint32_t)now;
                return true;
            });
        // Stops here if hashing failed; otherwise the download would be blamed for a digest that
        // was never computed.
        ASSERT_EQ(download.expected_sha256.size(), 64u);
        const std::wstring new_path = launcher.executable + L".new";
        // Between the check and the move (or the start) nobody may change,
        // delete or rename the checked file.
        const auto expect_held = [&](const char* when) {
            SCOPED_TRACE(when);
            // This open shares reading, writing and deleting, so it does not itself object to
            // other handles. A sharing violation therefore comes from the handle that the download
            // code keeps on .new.
            HANDLE writer =
                CreateFileW(new_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
            EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "the download could be opened for writing";
            // Read before any further Win32 call, since a call such as CloseHandle may replace the
            // last error.
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
            // If the open did succeed, the handle is closed so that it does not block the checks
            // and the move that follow and cause failures of its own.
            if (writer != INVALID_HANDLE_VALUE)
                CloseHandle(writer);
            EXPECT_FALSE(DeleteFileW(new_path.c_str())) << "the download could be deleted";
            EXPECT_FALSE(MoveFileExW(new_path.c_str(), (new_path + L".moved").c_str(), 0))
                << "the download could be renamed";
            // Replacing the file by moving another over it is tried as well, because it would
            // change the content behind the name without opening .new for writing. The source is
            // the .old file, which exists at this point of the two-move swap as the running
            // launcher moved aside.
            EXPECT_FALSE(
                MoveFileExW((launcher.executable + L".old").c_str(), new_path.c_str(), MOVEFILE_REPLACE_EXISTING))
                << "the download could be replaced";
        };
        int held_checks = 0;
        // refuse_move is asked before each move and returning true forbids it. Here it serves as a
        // hook into the middle of the swap: it returns false throughout, so the swap goes on, and
        // it uses the moment before .new is moved to test the hold.
        download.refuse_move = [&](const std::wstring& from, const std::wstring&) {
            if (from == new_path) {
                // Counted because the checks inside the hook would pass unnoticed if the hook were
                // never called. The two-move swap must end with 1 and the staged launcher with 0.
                ++held_checks;
                expect_held("before the move");
            }
            return false;
        };
        SwapFacts facts;
        // An empty string means success; otherwise the string is the error text.
        EXPECT_EQ(download_and_swap_in(download, &facts), "");
        EXPECT_EQ(facts.signals_ready, c.signals_ready);
        EXPECT_FALSE(path_exists(new_path + L".moved"));
        if (c.signals_ready) {
            // It starts from .new and takes the name itself once it is up.
            EXPECT_TRUE(facts.staged);
            EXPECT_FALSE(facts.image_moved_aside);
            EXPECT_EQ(held_checks, 0) << "nothing was moved";
            // The hold on .new is handed out through facts, so it outlasts the download call and
            // covers the time until the new launcher is started. It must exist before it can be
            // checked and released below.
            ASSERT_TRUE(static_cast<bool>(facts.held_download));
            expect_held("while it waits to be started");
            // Ends the hold. Until this point .new can be neither deleted nor replaced, as
            // expect_held has just confirmed.
            facts.held_download.reset();
            // The files are compared inside EXPECT_TRUE rather than with EXPECT_EQ, which would
            // print megabytes of both on a mismatch.
            EXPECT_TRUE(launcher.bytes_of(new_path) == release) << "the release waits as .new";
            EXPECT_TRUE(launcher.bytes_of(launcher.executable) == launcher.running_bytes)
                << "the running launcher keeps its name";
            continue;
        }
        EXPECT_EQ(held_checks, 1);
        EXPECT_FALSE(facts.staged);
        EXPECT_TRUE(facts.image_moved_aside);
        EXPECT_TRUE(launcher.bytes_of(launcher.executable) == release) << "the release is in place";
        EXPECT_TRUE(launcher.bytes_of(launcher.executable + L".old") == launcher.running_bytes)
            << "the previous launcher is kept as .old";
        EXPECT_FALSE(path_exists(new_path));
    }
}

// Each case sets up one obstacle, runs the download and expects its error text, with the
// launcher's bytes unchanged and no .new left behind. The one .new that stays is the file another
// program held open, which must keep its content.
TEST_F(ReleaseServer, FailedDownloadsKeepTheLauncher)
{
    // 4 MiB, chosen against the 2 MiB disk of the SmallDisk case, which cannot hold it.
    const std::string release = executable_bytes(4 * 1048576, 21);
    const std::string release_digest = [&release] {
        const std::wstring scratch = path_join(make_scratch_folder(L"digest"), L"release.exe");
        write_whole_file(scratch, release);
        return sha256_file_hex(scratch);
    }();
    publish(L"/fail/ProjectQuillmar.exe", release);
    // One byte below 1 MiB and with a correct MZ start, so the size alone gets it refused.
    // not-mz.exe is the counterpart: large enough, but with the two letters exchanged.
    publish(L"/fail/small.exe", executable_bytes(1048575, 22));
    publish(L"/fail/not-mz.exe", pattern_bytes(2 * 1048576, 23).replace(0, 2, "ZM"));
    // Beyond the 64 MiB the download reads: what arrived is not what version.txt names.
    const std::string gigantic = executable_bytes(70 * 1048576, 24);
    publish(L"/fail/gigantic.exe", gigantic);
    // The digest of all 70 MiB is what the case expects. The mismatch therefore comes from the
    // download stopping at 64 MiB, not from a wrong digest in the test.
    const std::string gigantic_digest = [&gigantic] {
        const std::wstring scratch = path_join(make_scratch_folder(L"digest-gigantic"), L"gigantic.exe");
        write_whole_file(scratch, gigantic);
        return sha256_file_hex(scratch);
    }();

    // What the launcher's folder or the move hook does to the download. None leaves both alone, so
    // the failure then comes from the server's answer or from the expected digest.
    enum class Condition {
        None,
        ReadOnlyFolder,
        SmallDisk,
        NewHeldOpen,
        OldIsAFolder,
        NewCannotMoveIn,
        NeitherMoveBack
    };
    struct failure_case {
        const char* name;
        std::wstring path;
        Condition condition;
        std::string expected_sha256;  // empty: the release's
        uint32_t timeout_ms;
        uint32_t total_limit_ms;
        // Compared in one of three ways: an empty text accepts any error, a text ending in * is
        // compared up to the star, and any other text must match exactly.
        std::string error_text;
    };
    // The two time limits are told apart by their values. The silent server has 2000 ms to answer
    // while the whole download may take 600000, so the first limit ends it. The dripping server
    // has 10000 ms for an answer but 3000 in total, so the second one does. The body cut off half
    // way is still larger than 1 MiB and starts with MZ, which leaves the digest to catch it.
    const std::vector<failure_case> cases = {
        // the server's answers
        {"not found", L"/fail/missing.exe", Condition::None, "", 10000, 600000, "download: HTTP 404"},
        {"a body under 1 MiB", L"/fail/small.exe", Condition::None, "", 10000, 600000, "download: not an executable"},
        {"no MZ", L"/fail/not-mz.exe", Condition::None, "", 10000, 600000, "download: not an executable"},
        {"a body cut off half way", L"/close/fail/ProjectQuillmar.exe", Condition::None, "", 10000, 600000,
         "download: SHA-256 does not match version.txt"},
        {"a server that never answers", L"/hang/fail/ProjectQuillmar.exe", Condition::None, "", 2000, 600000,
         "download failed"},
        {"a server that drips its body past the whole download's limit", L"/drip/200/fail/ProjectQuillmar.exe",
         Condition::None, "", 10000, 3000, "download failed"},
        {"nothing listens", L"/fail/ProjectQuillmar.exe", Condition::None, "", 10000, 600000, "download failed"},
        {"a redirect loop", L"/loop/0", Condition::None, "", 10000, 600000, ""},
        {"a body larger than any launcher", L"/fail/gigantic.exe", Condition::None, gigantic_digest, 10000, 600000,
         "download: SHA-256 does not match version.txt"},
        // the file system's answers
        {"the digest differs from version.txt", L"/fail/ProjectQuillmar.exe", Condition::None, digest_text, 10000,
         600000, "download: SHA-256 does not match version.txt"},
        // {folder} is the launcher's folder; a text ending in * is matched up to it.
        {"a read-only launcher folder", L"/fail/ProjectQuillmar.exe", Condition::ReadOnlyFolder, "", 10000, 600000,
         "cannot write in {folder}: access denied (the launcher's folder)"},
        {"a disk that fills up while the download is written", L"/fail/ProjectQuillmar.exe", Condition::SmallDisk, "",
         10000, 600000, "cannot write in {folder}: the disk is full (" + std::to_string(release.size()) +
                            " bytes needed, *"},
        {"a ProjectQuillmar.exe.new another program holds open", L"/fail/ProjectQuillmar.exe",
         Condition::NewHeldOpen, "", 10000, 600000,
         "cannot write {folder}\\ProjectQuillmar.exe.new: the file is open in another program (the launcher's "
         "folder)"},
        {"the running launcher cannot be moved away", L"/fail/ProjectQuillmar.exe", Condition::OldIsAFolder, "", 10000,
         600000, "cannot move {folder}\\ProjectQuillmar.exe: access denied (the launcher's folder)"},
        {"the new launcher cannot be moved in", L"/fail/ProjectQuillmar.exe", Condition::NewCannotMoveIn, "", 10000,
         600000, "cannot replace ProjectQuillmar.exe"},
        {"neither the new launcher nor the running one can be moved in: its bytes are copied back",
         L"/fail/ProjectQuillmar.exe", Condition::NeitherMoveBack, "", 10000, 600000,
         "cannot replace ProjectQuillmar.exe"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        launcher_copy launcher(L"download-fail");
        LauncherDownload download;
        download.executable_path = launcher.executable;
        download.host = L"localhost";
        // The closed port is picked by the case's name, so renaming that case here or in the table
        // would send it to the running server.
        download.port = std::string(c.name) == "nothing listens" ? port_of(L"QUILLMAR_TEST_CLOSED_PORT") : port;
        download.path = c.path;
        download.expected_sha256 = c.expected_sha256.empty() ? release_digest : c.expected_sha256;
        download.timeout_ms = c.timeout_ms;
        download.total_limit_ms = c.total_limit_ms;
        // A file cannot be moved onto a folder, so the first move of the swap, the running
        // launcher to .old, fails. The file inside also keeps the folder from being removed as an
        // empty one.
        if (c.condition == Condition::OldIsAFolder) {
            ASSERT_TRUE(write_file_making_folders(path_join(launcher.executable + L".old", L"inside.txt"), "x"));
        }
        int moves = 0;
        if (c.condition == Condition::NewCannotMoveIn || c.condition == Condition::NeitherMoveBack)
            download.refuse_move = [&moves, &c](const std::wstring&, const std::wstring&) {
                ++moves;
                // Move 1 takes the running launcher to .old and is allowed. Move 2 brings .new in
                // and is refused in both conditions. Move 3 takes .old back, and is refused only
                // for NeitherMoveBack, where copying the bytes is the way left to restore the
                // launcher.
                return moves == 2 || (moves == 3 && c.condition == Condition::NeitherMoveBack);
            };
        std::string error;
        SwapFacts facts;
        const std::wstring held_path = launcher.executable + L".new";
        {
            // The three obstacles live in this inner block and end with it, so the checks after it
            // see the folder without them. The held file, for one, shares nothing and could not be
            // read back while this handle is open.
            unique_handle held;
            if (c.condition == Condition::NewHeldOpen) {
                ASSERT_TRUE(write_whole_file(held_path, "another program's"));
                // A share mode of 0 refuses every other open of the file, which is how another
                // program gets in the way of writing .new.
                held.reset(CreateFileW(held_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
                ASSERT_TRUE((bool)held);
            }
            std::unique_ptr<immutable_folder> frozen;
            if (c.condition == Condition::ReadOnlyFolder) {
                frozen.reset(new immutable_folder(launcher.folder));
                // Without this check a folder that stayed writable would let the download succeed,
                // and the case would fail for a reason that has nothing to do with the launcher.
                ASSERT_TRUE(frozen->active);
            }
            // A 2 MiB disk holds the running launcher, not the 4 MiB release.
            std::unique_ptr<small_disk> disk;
            if (c.condition == Condition::SmallDisk) {
                // The disk is mounted over the launcher's folder and hides what is in it, so the
                // running launcher has to be written again on the new disk. Its 1100000 bytes
                // leave less than 1 MB of the 2097152, far too little for the 4194304 of the
                // release.
                disk.reset(new small_disk(launcher.folder, "2m"));
                ASSERT_TRUE(disk->mounted) << "mounting a tmpfs needs root";
                ASSERT_TRUE(write_whole_file(launcher.executable, launcher.running_bytes));
            }
            error = download_and_swap_in(download, &facts);
            // Looked at before the disk goes, with what it holds.
            if (disk) {
                // After the block the folder shows the launcher written before the mount, which
                // the download never touched. What happened on the small disk can be seen only
                // here.
                EXPECT_TRUE(launcher.bytes_of(launcher.executable) == launcher.running_bytes)
                    << "the running launcher is left as it was";
                EXPECT_FALSE(path_exists(launcher.executable + L".new")) << "the part written holds no space";
            }
        }
        std::string expected = c.error_text;
        const size_t folder_at = expected.find("{folder}");
        // "{folder}" is 8 characters long. The real path is known only once the scratch folder
        // exists, so the table carries the placeholder.
        if (folder_at != std::string::npos)
            expected.replace(folder_at, 8, narrow(launcher.folder));
        // The empty text is handled first because back() must not be called on an empty string.
        // For the full disk the comparison runs up to "(4194304 bytes needed, " and leaves open
        // what follows.
        if (expected.empty())
            EXPECT_FALSE(error.empty()) << "a failure";
        else if (expected.back() == '*')
            EXPECT_EQ(error.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1)) << error;
        else
            EXPECT_EQ(error, expected);
        // Holds whichever way the launcher survived: never moved, moved back by the third move,
        // or, when that was refused too, copied back from its bytes.
        EXPECT_TRUE(launcher.bytes_of(launcher.executable) == launcher.running_bytes)
            << "the running launcher is left as it was";
        if (c.condition == Condition::NewHeldOpen) {
            std::string bytes;
            EXPECT_TRUE(read_whole_file(held_path, bytes));
            EXPECT_EQ(bytes, "another program's") << "the other program's file is as it was";
        } else {
            EXPECT_FALSE(path_exists(launcher.executable + L".new")) << "no unchecked download is left";
        }
        if (c.condition == Condition::NewCannotMoveIn) {
            EXPECT_EQ(moves, 3) << "moved away, refused, moved back";
            EXPECT_FALSE(facts.image_moved_aside);
        }
        if (c.condition == Condition::NeitherMoveBack) {
            // The count stays at 3 although the launcher was restored, so copying the bytes back
            // does not ask refuse_move.
            EXPECT_EQ(moves, 3) << "moved away, refused, refused";
            // The running image stays .old until the next start deletes it.
            EXPECT_TRUE(facts.image_moved_aside);
        }
    }
}

// -----------------------------------------------------------------------------
// [SECTION] Signed releases
// -----------------------------------------------------------------------------

namespace {

// The release server's signature by key ("run-1", "run-2", "untrusted") of
// release number, commit and digest, as the release tool makes it.
std::string signature_by(uint16_t port, const std::string& key, uint64_t release, const std::string& commit,
                         const std::string& digest)
{
    std::string body;
    // The key's name, the number, the commit and the digest each become one part of the request
    // path. Widening character by character is enough because they hold ASCII text only.
    const std::wstring path = L"/sign/" + std::wstring(key.begin(), key.end()) + L"/" + std::to_wstring(release) +
                              L"/" + std::wstring(commit.begin(), commit.end()) + L"/" +
                              std::wstring(digest.begin(), digest.end());
    // Any status but 200 gives an empty string. The tests check that a trusted key's signature has
    // 128 characters before they build their records from it.
    return http_get_in(L"localhost", port, path, body, 4096, 20000, 0) == 200 ? body : std::string();
}

std::string lower_case(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return text;
}

// Hashes through a scratch file with the file-based function, so the bytes must be on disk before
// the digest is taken.
std::string digest_of(const std::string& bytes)
{
    const std::wstring scratch = path_join(make_scratch_folder(L"digest-signed"), L"file.exe");
    write_whole_file(scratch, bytes);
    return sha256_file_hex(scratch);
}

}  // namespace

// With trusted keys, the check offers only a release that one of them
// signed, numbered above the launcher's own; every other is refused before
// its executable is asked for, and the running launcher stays as it was.
TEST_F(ReleaseServer, SignedReleases)
{
    const std::string trusted = narrow(environment_value(L"QUILLMAR_TEST_KEY_RUN_1")) + "," +
                                narrow(environment_value(L"QUILLMAR_TEST_KEY_RUN_2"));
    // Two keys of 128 digits and the comma between them: 128 + 1 + 128 = 257. Any other size means
    // a key is missing from the environment.
    ASSERT_EQ(trusted.size(), 257u) << "the release server names its keys";
    const std::string release = executable_bytes(1048576 + 4321, 31);
    // As large as the release but with another seed, so the two differ in their content and digest
    // and not in their size.
    const std::string attacker = executable_bytes(1048576 + 4321, 32);
    const std::string release_digest = digest_of(release);
    const std::string attacker_digest = digest_of(attacker);
    // Release 5 of commit b; the launcher under test is release 4 unless a case says otherwise.
    const std::string signed_by_first = signature_by(port, "run-1", 5, commit_b, release_digest);
    ASSERT_EQ(signed_by_first.size(), 128u);
    // Builds a record for commit_b. An empty number leaves out the release line and an empty
    // signature the signature line; the signature is inserted as given and need not belong to the
    // other values.
    const auto version = [](const std::string& number, const std::string& digest, const std::string& signature) {
        return (number.empty() ? std::string() : "release " + number + "\n") + "commit " + commit_b + "\nsha256 " +
               digest + "\n" + (signature.empty() ? std::string() : "signature " + signature + "\n");
    };

    enum class Outcome { Installed, UpToDate, Refused };
    struct signed_case {
        const char* name;
        std::string executable;
        std::string version_text;
        uint64_t own_release;
        // The digest of a release that must not be offered again, or empty for none.
        std::string kept_back;
        Outcome outcome;
        std::string error_text;
    };
    const std::string refused = "version.txt: not signed by a trusted key";
    // A signature covers number, commit and digest together, so changing one of them breaks it.
    // Signed as 5 but published as 7 to a launcher at 6, the release would look newer, yet it is
    // refused. The signature is judged before the number: an unsigned release 3 for a launcher at
    // 4 is refused, not reported as up to date. A missing release line is found earlier still, as
    // unexpected content.
    const std::vector<signed_case> cases = {
        // accepted
        {"signed by the first trusted key", release, version("5", release_digest, signed_by_first), 4, "",
         Outcome::Installed, ""},
        {"signed by the second trusted key", release,
         version("5", release_digest, signature_by(port, "run-2", 5, commit_b, release_digest)), 4, "",
         Outcome::Installed, ""},
        {"a developer build takes a signed release", release, version("5", release_digest, signed_by_first), 0, "",
         Outcome::Installed, ""},
        // the signed number against the launcher's own
        {"the release this launcher is", release, version("5", release_digest, signed_by_first), 5, "",
         Outcome::UpToDate, ""},
        {"an older release served again", release, version("5", release_digest, signed_by_first), 6, "",
         Outcome::UpToDate, ""},
        {"an older release renumbered above this launcher", release, version("7", release_digest, signed_by_first), 6,
         "", Outcome::Refused, refused},
        {"a number below the signed one", release, version("4", release_digest, signed_by_first), 3, "",
         Outcome::Refused, refused},
        {"the release line left out", release, version("", release_digest, signed_by_first), 4, "", Outcome::Refused,
         "version.txt: unexpected content"},
        // refused
        {"no signature line", release, version("5", release_digest, ""), 4, "", Outcome::Refused, refused},
        {"signed by a key nobody trusts", release,
         version("5", release_digest, signature_by(port, "untrusted", 5, commit_b, release_digest)), 4, "",
         Outcome::Refused, refused},
        {"the signature of another commit", release,
         version("5", release_digest, signature_by(port, "run-1", 5, commit_a, release_digest)), 4, "",
         Outcome::Refused, refused},
        {"executable and digest replaced, the old signature kept", attacker,
         version("5", attacker_digest, signed_by_first), 4, "", Outcome::Refused, refused},
        {"an unsigned release at or below this launcher is refused too", release, version("3", release_digest, ""), 4,
         "", Outcome::Refused, refused},
        {"a signature one digit short", release, version("5", release_digest, signed_by_first.substr(1)), 4, "",
         Outcome::Refused, refused},
        {"a signature in lower case", release, version("5", release_digest, lower_case(signed_by_first)), 4, "",
         Outcome::Refused, refused},
        {"a signature that is not hexadecimal", release, version("5", release_digest, "X" + signed_by_first.substr(1)),
         4, "", Outcome::Refused, refused},
        // a release that was installed here and did not start
        {"a release kept back", release, version("5", release_digest, signed_by_first), 4, release_digest,
         Outcome::Refused, "the new version did not start"},
    };
    // Gives each case its own served folder, counted from 1 in table order. The check after the
    // loop goes back to folder 9 by number.
    int number = 0;
    for (const signed_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring base = L"/signed/" + std::to_wstring(++number) + L"/";
        publish(base + L"ProjectQuillmar.exe", c.executable);
        publish(base + L"version.txt", c.version_text);
        UpdateCheckSources sources;
        sources.compared_commit = commit_a;
        sources.release_number = c.own_release;
        sources.host = L"localhost";
        sources.port = port;
        sources.version_path = base + L"version.txt";
        sources.trusted_keys = trusted;
        sources.kept_back_sha256 = c.kept_back;
        const UpdateStatus status = run_update_check_in(sources);
        // A record that could be read names its release even when it is refused. Unexpected
        // content is the exception, because no commit is taken from it.
        if (c.error_text != "version.txt: unexpected content") {
            EXPECT_EQ(status.latest_short, "bbbbbbb") << "the record names the release";
        }
        EXPECT_EQ(status.error_text, c.error_text);

        launcher_copy launcher(L"download-signed");
        if (c.outcome != Outcome::Installed) {
            EXPECT_EQ(status.state, c.outcome == Outcome::UpToDate ? UpdateState::UpToDate : UpdateState::Error);
            // A refused or up-to-date release must not leave a digest in the status, since the
            // digest is what a download would be started with.
            EXPECT_EQ(status.launcher_sha256, "") << "nothing to download";
            continue;
        }
        ASSERT_EQ(status.state, UpdateState::UpdateAvailable);
        LauncherDownload download;
        download.executable_path = launcher.executable;
        download.host = L"localhost";
        download.port = port;
        download.path = base + L"ProjectQuillmar.exe";
        // Taken from the check's own answer rather than from release_digest, so the whole way from
        // the signed record to the installed file is exercised.
        download.expected_sha256 = status.launcher_sha256;
        EXPECT_EQ(download_and_swap_in(download), "");
        EXPECT_TRUE(launcher.bytes_of(launcher.executable) == release) << "the signed release is in place";
    }

    // A build that trusts no key takes an unsigned release numbered above its own.
    UpdateCheckSources sources;
    sources.compared_commit = commit_a;
    sources.release_number = 2;
    sources.host = L"localhost";
    sources.port = port;
    // Folder 9 holds the ninth case, "no signature line": release 5 without a signature, refused
    // above. With trusted_keys left unset and an own number of 2, the same record is now offered.
    // Inserting a case before it in the table would move it to another folder.
    sources.version_path = L"/signed/9/version.txt";
    const UpdateStatus unsigned_taken = run_update_check_in(sources);
    EXPECT_EQ(unsigned_taken.state, UpdateState::UpdateAvailable);
    EXPECT_EQ(unsigned_taken.launcher_sha256, release_digest);
}

// -----------------------------------------------------------------------------
// [SECTION] Only checked facts reach the download
// -----------------------------------------------------------------------------

namespace {

// Runs one check into the launcher's update record and waits for its end.
UpdateStatus checked_into_the_record(const UpdateCheckSources& sources)
{
    start_update_check_in(sources);
    const ULONGLONG deadline = GetTickCount64() + 60000;
    // The check runs in the background and holds the network claim until it ends. The wait relies
    // on the claim being in place when start_update_check_in returns; otherwise the loop would end
    // at once and the snapshot would come too early. The deadline keeps a stuck check from hanging
    // the test run.
    while (network_claimed() && GetTickCount64() < deadline)
        Sleep(20);
    EXPECT_FALSE(network_claimed()) << "the check did not end within 60 s";
    return update_snapshot();
}

}  // namespace

// The update record holds a digest only when a check verified it and offered
// it; "Try again" after a failed download offers only that digest again.
TEST_F(ReleaseServer, OnlyAVerifiedOfferReachesTheDownload)
{
    const std::string trusted = narrow(environment_value(L"QUILLMAR_TEST_KEY_RUN_1"));
    ASSERT_EQ(trusted.size(), 128u);
    const std::string release = executable_bytes(1048576 + 99, 41);
    const std::string release_digest = digest_of(release);
    const std::string signature = signature_by(port, "run-1", 5, commit_b, release_digest);
    ASSERT_EQ(signature.size(), 128u);
    publish(L"/verified/version.txt",
            "release 5\ncommit " + commit_b + "\nsha256 " + release_digest + "\nsignature " + signature + "\n");
    // Number 6 is above the launcher's 4, so the missing signature is what gets this one refused.
    // Its digest must never appear in the record.
    publish(L"/verified/unsigned.txt", "release 6\ncommit " + commit_b + "\nsha256 " + digest_text + "\n");
    UpdateCheckSources sources;
    sources.compared_commit = commit_a;
    sources.host = L"localhost";
    sources.port = port;
    sources.trusted_keys = trusted;
    sources.version_path = L"/verified/version.txt";
    // The record is shared by the whole process. It is cleared here and again at the end, so that
    // this test neither starts from another test's result nor leaves its own behind.
    set_update_status_for_test(UpdateStatus());

    struct step {
        const char* name;
        uint64_t own_release;
        std::wstring version_path;
        bool download_fails_after;  // the launcher download reports a failure after the check
        UpdateState state;
        std::string sha256;
        bool try_again;  // a failed download may be offered again
    };
    // The order matters, because the steps work on one record without clearing it. The third step
    // ends with its offer renewed, so the unsigned release of the fourth meets a record that still
    // holds a verified digest and has to remove it.
    const std::vector<step> steps = {
        {"up to date: the release names no digest to fetch", 5, L"/verified/version.txt", true, UpdateState::Error, "",
         false},
        {"a verified offer", 4, L"/verified/version.txt", false, UpdateState::UpdateAvailable, release_digest, false},
        {"its download fails: the same verified offer again", 4, L"/verified/version.txt", true, UpdateState::Error,
         release_digest, true},
        {"an unsigned release replaces it: nothing to fetch", 4, L"/verified/unsigned.txt", true, UpdateState::Error,
         "", false},
        {"a check that cannot reach the host forgets the offer", 4, L"/verified/missing.txt", true, UpdateState::Error,
         "", false},
    };
    for (const step& c : steps) {
        SCOPED_TRACE(c.name);
        sources.release_number = c.own_release;
        sources.version_path = c.version_path;
        checked_into_the_record(sources);
        // Reports the failure as the launcher download would, without running one. The error must
        // keep a verified digest but not make up a missing one: after an up-to-date answer the
        // state is Error with an empty digest, and there is nothing to try again.
        if (c.download_fails_after)
            report_update_error("download failed");
        // Copied before offer_failed_update_again is called, because a successful call turns the
        // record from Error back to UpdateAvailable.
        const UpdateStatus status = update_snapshot();
        EXPECT_EQ(status.state, c.state);
        EXPECT_EQ(status.launcher_sha256, c.sha256);
        // Asked in each step. It refuses an offer whose download has not failed as well as an
        // error without a digest; it accepts only an error that still holds the verified digest.
        EXPECT_EQ(offer_failed_update_again(), c.try_again);
        if (c.try_again) {
            const UpdateStatus again = update_snapshot();
            EXPECT_EQ(again.state, UpdateState::UpdateAvailable);
            EXPECT_EQ(again.launcher_sha256, release_digest) << "the verified digest";
        }
    }
    set_update_status_for_test(UpdateStatus());
}

// -----------------------------------------------------------------------------
// [SECTION] Closing during a download
// -----------------------------------------------------------------------------

// Closing the launcher during its download: a download that has not begun
// writing beside the launcher stops there and leaves nothing; one that is
// writing or swapping is waited for (it tells so) and ends with the whole
// swap, never between its two moves.
TEST_F(ReleaseServer, ClosingDuringADownload)
{
    const std::string release = executable_bytes(2 * 1048576 + 7, 51);
    const std::string release_digest = digest_of(release);
    publish(L"/closing/ProjectQuillmar.exe", release);
    struct closing_case {
        const char* name;
        bool close_before_writing;
        std::string error_text;
    };
    const std::vector<closing_case> cases = {
        {"closed while the body arrives", true, "cancelled"},
        {"closed while it swaps in", false, ""},
    };
    for (const closing_case& c : cases) {
        SCOPED_TRACE(c.name);
        launcher_copy launcher(L"download-closing");
        LauncherDownload download;
        download.executable_path = launcher.executable;
        download.host = L"localhost";
        download.port = port;
        download.path = L"/closing/ProjectQuillmar.exe";
        download.expected_sha256 = release_digest;
        bool waited_for = false;
        // Closes the launcher from inside the swap, just before the first move. The download must
        // report that it is swapping, and abandon_launcher_download must return true to say that
        // the caller has to wait. Once it has, the hook stays quiet on the second move.
        download.refuse_move = [&](const std::wstring&, const std::wstring&) {
            if (!waited_for) {
                EXPECT_TRUE(launcher_download_in_swap());
                waited_for = abandon_launcher_download();
            }
            return false;
        };
        // The request is made before the download starts and stays in force, so the download that
        // follows ends as "cancelled". The false result says that there is nothing to wait for.
        if (c.close_before_writing)
            EXPECT_FALSE(abandon_launcher_download()) << "nothing was being written yet";
        EXPECT_EQ(download_and_swap_in(download), c.error_text);
        EXPECT_FALSE(launcher_download_in_swap());
        // Lifts the request to stop, which outlives the download it was meant for. Without this,
        // the next case and any later download in the same process would be cancelled too.
        resume_launcher_downloads_for_test();
        EXPECT_FALSE(path_exists(launcher.executable + L".new"));
        if (c.close_before_writing) {
            EXPECT_FALSE(waited_for);
            EXPECT_TRUE(launcher.bytes_of(launcher.executable) == launcher.running_bytes);
            // No .old file shows that the first move was never made, so the launcher was not
            // merely put back.
            EXPECT_FALSE(path_exists(launcher.executable + L".old"));
        } else {
            EXPECT_TRUE(waited_for) << "the close was not told to wait for the swap";
            // The request came before the first move, and the second one was still carried out.
            // Stopping between the two would have left no launcher under its own name.
            EXPECT_TRUE(launcher.bytes_of(launcher.executable) == release) << "the swap was cut off";
            EXPECT_TRUE(launcher.bytes_of(launcher.executable + L".old") == launcher.running_bytes);
        }
    }
}
