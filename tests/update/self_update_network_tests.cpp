// The whole self-update of a released launcher, as a user meets it: an older
// release, left alone with its default settings, finds the newer one on the
// release server (signed with a key the test releases trust), downloads and
// checks it, swaps it in beside itself and restarts into it; the newer one
// cleans up and does not take the same update again. And the way back: a
// newer release that does not start is undone, and the older one goes on.
// And among DLLs of ours planted beside it under the names of Windows' own
// libraries, with Wine preferring a program folder's copy as Windows does:
// the launcher starts, draws, updates itself and restarts, and none of the
// plants is loaded.
#include "child_processes.h"
#include "install/file_digest.h"
#include "launcher_window.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "test_files.h"
#include "update/http_client.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

namespace {

std::wstring environment_value(const wchar_t* name)
{
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// The "launcher-latest" release of the test releases' repository
// (https://localhost/quillmar-test/releases) in the served folder.
std::wstring release_folder()
{
    return path_join(environment_value(L"QUILLMAR_TEST_RELEASE_ROOT"),
                     L"quillmar-test\\releases\\releases\\download\\launcher-latest");
}

// The release server's signature of release, commit and sha256 by the test
// build's first key, which the test releases trust.
std::string release_signature(uint64_t release, const std::string& commit, const std::string& sha256)
{
    const uint16_t port = (uint16_t)_wtoi(environment_value(L"QUILLMAR_TEST_HTTPS_PORT").c_str());
    std::string body;
    const std::wstring path = L"/sign/release-1/" + std::to_wstring(release) + L"/" +
                              std::wstring(commit.begin(), commit.end()) + L"/" +
                              std::wstring(sha256.begin(), sha256.end());
    return http_get_in(L"localhost", port, path, body, 4096, 20000, 0) == 200 ? body : std::string();
}

// The test releases a, b and c are releases 1, 2 and 3.
bool publish_release(const std::string& executable, uint64_t release, const std::string& commit,
                     const std::string& sha256)
{
    const std::string signature = release_signature(release, commit, sha256);
    return signature.size() == 128 &&
           write_file_making_folders(path_join(release_folder(), L"ProjectQuillmar.exe"), executable) &&
           write_whole_file(path_join(release_folder(), L"version.txt"),
                            "release " + std::to_string(release) + "\ncommit " + commit + "\nsha256 " + sha256 +
                                "\nsignature " + signature + "\n");
}

std::string file_bytes(const std::wstring& path)
{
    std::string bytes;
    return read_whole_file(path, bytes) ? bytes : std::string();
}

// Processes other than except whose image is program, or program started
// from its download or its kept copy (program.new or program.old, the names
// they run under before they take program's).
std::vector<DWORD> processes_of(const std::wstring& program, DWORD except)
{
    std::vector<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == except || _wcsnicmp(entry.szExeFile, L"ProjectQuillmar.exe", 19) != 0)
            continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (process == nullptr)
            continue;
        wchar_t image[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        if (QueryFullProcessImageNameW(process, 0, image, &size) &&
            (_wcsicmp(image, program.c_str()) == 0 || _wcsicmp(image, (program + L".new").c_str()) == 0 ||
             _wcsicmp(image, (program + L".old").c_str()) == 0))
            found.push_back(entry.th32ProcessID);
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

// The libraries of Windows that are not KnownDLLs and that the launcher
// uses: Windows looks for each in the program's folder first.
const wchar_t* const system_library_names[] = {L"d3d11.dll",  L"D3DCOMPILER_47.dll", L"VERSION.dll", L"WINMM.dll",
                                               L"dwmapi.dll", L"WINHTTP.dll",        L"bcrypt.dll"};

// The Wine setting under which the planted-library tests run (their CTest
// entry sets it): a program folder's copy of those libraries comes before
// Wine's own, as on Windows. Wine reads it when a process starts, from the
// environment the process was started in on the Unix side, so a test cannot
// set it for its children; each test checks it is there. VERSION.dll keeps
// Wine's order (its own first): Wine's user32 and setupapi import it by name,
// so a plant of it would be loaded beside any program that uses windows at all,
// where Windows' user32 and setupapi, KnownDLLs, import no VERSION.dll.
const wchar_t folder_libraries_first[] = L"d3d11,d3dcompiler_47,winmm,dwmapi,winhttp,bcrypt=n,b";

bool folder_libraries_preferred()
{
    return environment_value(L"WINEDLLOVERRIDES").find(folder_libraries_first) != std::wstring::npos;
}

// Copies of planted_library.dll in folder under each of those names.
bool plant_libraries(const std::wstring& folder)
{
    const std::wstring planted = path_join(parent_path(launcher_folder()), L"planted\\planted_library.dll");
    for (const wchar_t* name : system_library_names)
        if (!CopyFileW(planted.c_str(), path_join(folder, name).c_str(), FALSE))
            return false;
    return true;
}

// What the plants in folder noted: the name of each one loaded, a line each.
std::string planted_libraries_loaded(const std::wstring& folder)
{
    return file_bytes(path_join(folder, L"planted_libraries_loaded.txt"));
}

}  // namespace

// The plant and the record work: a program that imports the libraries the
// ordinary way loads every plant.
TEST(PlantedLibraries, AProgramImportingThemTheUsualWayLoadsThePlants)
{
    const std::wstring folder = parent_path(isolated_launcher(L"planted-libraries-seen"));
    const std::wstring program = path_join(folder, L"imports_system_libraries.exe");
    ASSERT_TRUE(CopyFileW(path_join(parent_path(launcher_folder()), L"planted\\imports_system_libraries.exe").c_str(),
                          program.c_str(), FALSE));
    ASSERT_TRUE(plant_libraries(folder));
    ASSERT_TRUE(folder_libraries_preferred()) << "run by the CTest entry network_tests_planted_libraries";
    DWORD exit_code = 1;
    started_process started = start_program(program, L"", folder);
    ASSERT_NE(started.process, nullptr);
    ASSERT_TRUE(wait_for_exit(started, 60000, exit_code)) << "the importing program did not end";
    end_process(started);
    EXPECT_EQ(exit_code, 0u);
    const std::string loaded = planted_libraries_loaded(folder);
    for (const wchar_t* name : system_library_names) {
        if (_wcsicmp(name, L"VERSION.dll") == 0)
            continue;  // Wine's own first (folder_libraries_first)
        EXPECT_NE(loaded.find(wide_to_utf8(name) + "\n"), std::string::npos)
            << wide_to_utf8(name) << " was not loaded from the program's folder; the record reads:\n"
            << loaded;
    }
}

// A launcher folder holding DLLs under the names of Windows' libraries (a
// graphics mod, or something worse that would see every update and
// signature check): the launcher draws its window, checks for an update,
// checks the release's signature and digest, swaps it in and restarts, and
// the new launcher draws its window too, all with Windows' own libraries.
TEST(PlantedLibraries, TheLauncherUsesWindowsOwnAndUpdatesItself)
{
    ASSERT_FALSE(environment_value(L"QUILLMAR_TEST_RELEASE_ROOT").empty())
        << "run by the CTest entry network_tests_planted_libraries, under release_server.py on the releases' port";
    ASSERT_TRUE(folder_libraries_preferred()) << "run by the CTest entry network_tests_planted_libraries";
    const std::wstring older_build = path_join(launcher_folder(), L"release_a\\ProjectQuillmar.exe");
    const std::wstring newer_build = path_join(launcher_folder(), L"release_b\\ProjectQuillmar.exe");
    const std::string older = file_bytes(older_build);
    const std::string newer = file_bytes(newer_build);
    ASSERT_FALSE(older.empty());
    ASSERT_FALSE(newer.empty());
    ASSERT_TRUE(publish_release(newer, 2, std::string(40, 'b'), sha256_file_hex(newer_build)));

    const std::wstring program = isolated_launcher(L"planted-libraries");
    const std::wstring folder = parent_path(program);
    ASSERT_TRUE(CopyFileW(older_build.c_str(), program.c_str(), FALSE));
    ASSERT_TRUE(
        write_whole_file(path_join(folder, L"settings.ini"), "[launcher]\r\ncheck_updates=1\r\nauto_update=1\r\n"));
    ASSERT_TRUE(plant_libraries(folder));

    open_launcher old_launcher;
    open_window(old_launcher, program);
    ASSERT_NE(old_launcher.window, nullptr) << "the launcher opened no window; the plants noted:\n"
                                            << planted_libraries_loaded(folder);
    screen_pixels pixels;
    EXPECT_TRUE(wait_for_drawn_client(old_launcher.window, 60000, pixels)) << "the launcher drew nothing";

    ASSERT_TRUE(wait_until(
        90000, [&] { return path_exists(program + L".new") || path_exists(program + L".old"); }, 20))
        << "the launcher never started replacing itself; the plants noted:\n"
        << planted_libraries_loaded(folder);
    // The newer launcher is offered only what it has just become.
    ASSERT_TRUE(publish_release(older, 3, "bbbbbbb" + std::string(33, 'c'), sha256_file_hex(older_build)));
    DWORD exit_code = 0;
    ASSERT_TRUE(wait_for_exit(old_launcher.process, 60000, exit_code)) << "the older launcher did not quit";
    EXPECT_EQ(exit_code, 0u);
    // The newer one takes the launcher's name itself once the older one has ended.
    EXPECT_TRUE(wait_until(
        90000, [&] { return file_bytes(program) == newer; }, 20))
        << "the newer release is not in place";

    std::vector<DWORD> running;
    ASSERT_TRUE(wait_until(
        30000, [&] { return !(running = processes_of(program, old_launcher.process.id)).empty(); }, 20))
        << "no launcher was restarted";
    open_launcher new_launcher;
    new_launcher.process.id = running[0];
    new_launcher.process.process =
        OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, running[0]);
    ASSERT_NE(new_launcher.process.process, nullptr);
    new_launcher.window = wait_for_launcher_window(running[0], 60000);
    ASSERT_NE(new_launcher.window, nullptr) << "the restarted launcher opened no window";
    EXPECT_TRUE(wait_for_drawn_client(new_launcher.window, 60000, pixels)) << "the restarted launcher drew nothing";

    EXPECT_EQ(planted_libraries_loaded(folder), "") << "the launcher loaded DLLs of its folder instead of Windows' own";
    EXPECT_EQ(close_and_wait(new_launcher.process, new_launcher.window, 30000), 0u);
    EXPECT_EQ(planted_libraries_loaded(folder), "") << "the launcher loaded DLLs of its folder instead of Windows' own";
}

TEST(SelfUpdate, AnOlderReleaseUpdatesItselfAndRestarts)
{
    ASSERT_FALSE(environment_value(L"QUILLMAR_TEST_RELEASE_ROOT").empty())
        << "run by the CTest entry network_tests, under release_server.py on the releases' port";
    const std::wstring older_build = path_join(launcher_folder(), L"release_a\\ProjectQuillmar.exe");
    const std::wstring newer_build = path_join(launcher_folder(), L"release_b\\ProjectQuillmar.exe");
    const std::string older = file_bytes(older_build);
    const std::string newer = file_bytes(newer_build);
    ASSERT_FALSE(older.empty());
    ASSERT_FALSE(newer.empty());
    ASSERT_NE(older, newer);
    ASSERT_TRUE(publish_release(newer, 2, std::string(40, 'b'), sha256_file_hex(newer_build)));

    // The older release in a folder of its own, with the settings a user
    // starts with: updates are looked for and installed by themselves.
    const std::wstring program = isolated_launcher(L"self-update");
    ASSERT_TRUE(CopyFileW(older_build.c_str(), program.c_str(), FALSE));
    ASSERT_TRUE(write_whole_file(path_join(parent_path(program), L"settings.ini"),
                                 "[launcher]\r\ncheck_updates=1\r\nauto_update=1\r\n"));
    const std::wstring new_file = program + L".new";
    const std::wstring old_file = program + L".old";
    open_launcher old_launcher;
    open_window(old_launcher, program);
    ASSERT_NE(old_launcher.window, nullptr) << "the older release opened no window";

    // Its check found the release, its countdown ran out, and the download is
    // being swapped in. From here on the release offers an update, numbered
    // above the newer launcher, whose short commit is the one just installed:
    // the newer launcher must not take it.
    ASSERT_TRUE(wait_until(
        90000, [&] { return path_exists(new_file) || path_exists(old_file); }, 20))
        << "the older release never started replacing itself";
    ASSERT_TRUE(publish_release(older, 3, "bbbbbbb" + std::string(33, 'c'), sha256_file_hex(older_build)));

    DWORD exit_code = 0;
    ASSERT_TRUE(wait_for_exit(old_launcher.process, 60000, exit_code)) << "the older release did not quit";
    EXPECT_EQ(exit_code, 0u);
    // The newer one takes the name itself once the older one has ended.
    EXPECT_TRUE(wait_until(
        90000, [&] { return file_bytes(program) == newer; }, 20))
        << "the newer release did not take the launcher's name";
    EXPECT_FALSE(path_exists(new_file));

    // The newer release runs from the same path, and its window comes up.
    std::vector<DWORD> running;
    ASSERT_TRUE(wait_until(
        30000, [&] { return !(running = processes_of(program, old_launcher.process.id)).empty(); }, 20))
        << "no launcher was restarted";
    ASSERT_EQ(running.size(), 1u);
    open_launcher new_launcher;
    new_launcher.process.id = running[0];
    new_launcher.process.process =
        OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, running[0]);
    ASSERT_NE(new_launcher.process.process, nullptr);
    new_launcher.window = wait_for_launcher_window(running[0], 60000);
    ASSERT_NE(new_launcher.window, nullptr) << "the restarted launcher opened no window";
    // .old stays until the new one has proven itself by running 30 s.
    EXPECT_TRUE(wait_until(
        90000, [&] { return !path_exists(old_file) && !path_exists(program + L".trial"); }, 20))
        << "the previous launcher's .old file was not removed once the new one had run a while";

    // Its own check sees the offered update; a countdown would end within
    // ten seconds. Nothing may be downloaded or replaced.
    Sleep(15000);
    EXPECT_EQ(WaitForSingleObject(new_launcher.process.process, 0), (DWORD)WAIT_TIMEOUT)
        << "the restarted launcher ended by itself";
    EXPECT_TRUE(file_bytes(program) == newer) << "the update just installed was taken again";
    EXPECT_FALSE(path_exists(new_file));
    EXPECT_FALSE(path_exists(old_file));
    EXPECT_EQ(close_and_wait(new_launcher.process, new_launcher.window, 30000), 0u);
}

// The newest release fails at start-up: the older one that installed it
// waits for it, moves it aside as .failed, puts itself back at its own path
// and goes on running; the next start of the folder opens the older one.
TEST(SelfUpdate, ANewVersionThatDoesNotStartIsUndone)
{
    ASSERT_FALSE(environment_value(L"QUILLMAR_TEST_RELEASE_ROOT").empty())
        << "run by the CTest entry network_tests, under release_server.py on the releases' port";
    const std::wstring older_build = path_join(launcher_folder(), L"release_a\\ProjectQuillmar.exe");
    const std::wstring broken_build = path_join(launcher_folder(), L"release_c\\ProjectQuillmar.exe");
    const std::string older = file_bytes(older_build);
    const std::string broken = file_bytes(broken_build);
    ASSERT_FALSE(older.empty());
    ASSERT_FALSE(broken.empty());
    ASSERT_TRUE(publish_release(broken, 3, std::string(40, 'c'), sha256_file_hex(broken_build)));

    const std::wstring program = isolated_launcher(L"self-update-undone");
    ASSERT_TRUE(CopyFileW(older_build.c_str(), program.c_str(), FALSE));
    const std::wstring settings = path_join(parent_path(program), L"settings.ini");
    ASSERT_TRUE(write_whole_file(settings, "[launcher]\r\ncheck_updates=1\r\nauto_update=1\r\n"));
    const std::wstring failed_file = program + L".failed";
    open_launcher old_launcher;
    open_window(old_launcher, program);
    ASSERT_NE(old_launcher.window, nullptr) << "the older release opened no window";

    ASSERT_TRUE(wait_until(
        120000, [&] { return path_exists(failed_file) && file_bytes(program) == older; }, 50))
        << "the broken release was not undone";
    EXPECT_TRUE(file_bytes(failed_file) == broken) << ".failed holds the broken release";
    EXPECT_FALSE(path_exists(program + L".old"));
    EXPECT_FALSE(path_exists(program + L".new"));
    EXPECT_EQ(WaitForSingleObject(old_launcher.process.process, 0), (DWORD)WAIT_TIMEOUT)
        << "the older release did not keep running";
    EXPECT_TRUE(IsWindow(old_launcher.window));
    EXPECT_TRUE(processes_of(program, old_launcher.process.id).empty()) << "the broken release still runs";
    EXPECT_EQ(close_and_wait(old_launcher.process, old_launcher.window, 30000), 0u);

    // The next start opens the older release from the same path.
    ASSERT_TRUE(write_whole_file(settings, "[launcher]\r\ncheck_updates=0\r\n"));
    open_launcher next;
    open_window(next, program);
    ASSERT_NE(next.window, nullptr) << "the next start opened no window";
    EXPECT_TRUE(file_bytes(program) == older);
    EXPECT_EQ(close_and_wait(next.process, next.window, 30000), 0u);
}

// The older release is killed right after it has started the newer one from
// its download, whether or not the newer one was up by then: the newer one
// takes the launcher's name itself once it is up, keeps the older one as
// .old while it is on trial, and a clean close proves it.
TEST(SelfUpdate, TheOldLauncherKilledDuringTheHandOver)
{
    ASSERT_FALSE(environment_value(L"QUILLMAR_TEST_RELEASE_ROOT").empty())
        << "run by the CTest entry network_tests, under release_server.py on the releases' port";
    const std::wstring older_build = path_join(launcher_folder(), L"release_a\\ProjectQuillmar.exe");
    const std::wstring newer_build = path_join(launcher_folder(), L"release_b\\ProjectQuillmar.exe");
    const std::string older = file_bytes(older_build);
    const std::string newer = file_bytes(newer_build);
    ASSERT_FALSE(older.empty());
    ASSERT_FALSE(newer.empty());
    ASSERT_TRUE(publish_release(newer, 2, std::string(40, 'b'), sha256_file_hex(newer_build)));

    const std::wstring program = isolated_launcher(L"self-update-killed");
    ASSERT_TRUE(CopyFileW(older_build.c_str(), program.c_str(), FALSE));
    ASSERT_TRUE(write_whole_file(path_join(parent_path(program), L"settings.ini"),
                                 "[launcher]\r\ncheck_updates=1\r\nauto_update=1\r\n"));
    open_launcher old_launcher;
    open_window(old_launcher, program);
    ASSERT_NE(old_launcher.window, nullptr) << "the older release opened no window";

    // The newer one runs from the download: the older one dies now.
    std::vector<DWORD> running;
    ASSERT_TRUE(wait_until(
        120000, [&] { return !(running = processes_of(program, old_launcher.process.id)).empty(); }, 5))
        << "the older release never started the newer one";
    ASSERT_TRUE(TerminateProcess(old_launcher.process.process, 9));
    DWORD exit_code = 0;
    ASSERT_TRUE(wait_for_exit(old_launcher.process, 30000, exit_code));
    EXPECT_EQ(exit_code, 9u);

    open_launcher new_launcher;
    new_launcher.process.id = running[0];
    new_launcher.process.process =
        OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, running[0]);
    ASSERT_NE(new_launcher.process.process, nullptr);
    new_launcher.window = wait_for_launcher_window(running[0], 60000);
    ASSERT_NE(new_launcher.window, nullptr) << "the newer release opened no window";
    ASSERT_TRUE(wait_until(
        90000, [&] { return file_bytes(program) == newer; }, 20))
        << "the newer release did not take the launcher's name";
    EXPECT_FALSE(path_exists(program + L".new"));
    EXPECT_TRUE(file_bytes(program + L".old") == older) << "the older release is kept while the newer one is on trial";
    EXPECT_TRUE(path_exists(program + L".trial"));

    // Closed cleanly before its 30 s: proven all the same.
    EXPECT_EQ(close_and_wait(new_launcher.process, new_launcher.window, 30000), 0u);
    EXPECT_TRUE(file_bytes(program) == newer);
    EXPECT_FALSE(path_exists(program + L".old"));
    EXPECT_FALSE(path_exists(program + L".trial"));
}

// A newer release that comes up, takes the launcher's name and then crashes
// (release d ends itself once it has taken the name): the next start of the
// launcher puts the older one back under its name, keeps the crashed one as
// .failed, and the older one opens its window.
TEST(SelfUpdate, ANewVersionThatCrashesAfterItsFirstFrameIsUndoneAtTheNextStart)
{
    ASSERT_FALSE(environment_value(L"QUILLMAR_TEST_RELEASE_ROOT").empty())
        << "run by the CTest entry network_tests, under release_server.py on the releases' port";
    const std::wstring older_build = path_join(launcher_folder(), L"release_a\\ProjectQuillmar.exe");
    const std::wstring crashing_build = path_join(launcher_folder(), L"release_d\\ProjectQuillmar.exe");
    const std::string older = file_bytes(older_build);
    const std::string crashing = file_bytes(crashing_build);
    ASSERT_FALSE(older.empty());
    ASSERT_FALSE(crashing.empty());
    ASSERT_TRUE(publish_release(crashing, 4, std::string(40, 'd'), sha256_file_hex(crashing_build)));

    const std::wstring program = isolated_launcher(L"self-update-crashes");
    ASSERT_TRUE(CopyFileW(older_build.c_str(), program.c_str(), FALSE));
    const std::wstring settings = path_join(parent_path(program), L"settings.ini");
    ASSERT_TRUE(write_whole_file(settings, "[launcher]\r\ncheck_updates=1\r\nauto_update=1\r\n"));
    open_launcher old_launcher;
    open_window(old_launcher, program);
    ASSERT_NE(old_launcher.window, nullptr) << "the older release opened no window";

    // It hands over; the newer one takes the name and crashes.
    DWORD exit_code = 0;
    ASSERT_TRUE(wait_for_exit(old_launcher.process, 120000, exit_code)) << "the older release did not hand over";
    EXPECT_EQ(exit_code, 0u);
    ASSERT_TRUE(wait_until(
        120000, [&] { return file_bytes(program) == crashing && processes_of(program, 0).empty(); }, 20))
        << "the crashing release did not take the name and end";
    EXPECT_TRUE(file_bytes(program + L".old") == older);
    EXPECT_TRUE(path_exists(program + L".trial"));

    // The player starts the launcher again.
    ASSERT_TRUE(write_whole_file(settings, "[launcher]\r\ncheck_updates=0\r\n"));
    started_process crashed_one = start_program(program, L"", parent_path(program));
    ASSERT_NE(crashed_one.process, nullptr);
    ASSERT_TRUE(wait_for_exit(crashed_one, 60000, exit_code)) << "the crashed release did not hand back";
    EXPECT_EQ(exit_code, 0u);
    end_process(crashed_one);
    std::vector<DWORD> back;
    ASSERT_TRUE(wait_until(
        60000, [&] { return file_bytes(program) == older && !(back = processes_of(program, 0)).empty(); }, 20))
        << "the older release was not put back under the launcher's name";
    EXPECT_TRUE(file_bytes(program + L".failed") == crashing) << ".failed holds the crashed release";
    EXPECT_FALSE(path_exists(program + L".trial"));
    EXPECT_FALSE(path_exists(program + L".old"));
    open_launcher put_back;
    put_back.process.id = back[0];
    put_back.process.process =
        OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, back[0]);
    ASSERT_NE(put_back.process.process, nullptr);
    put_back.window = wait_for_launcher_window(back[0], 60000);
    ASSERT_NE(put_back.window, nullptr) << "the older release opened no window";
    EXPECT_EQ(close_and_wait(put_back.process, put_back.window, 30000), 0u);

    // And the next start is the older one itself.
    open_launcher next;
    open_window(next, program);
    ASSERT_NE(next.window, nullptr);
    EXPECT_TRUE(file_bytes(program) == older);
    EXPECT_EQ(close_and_wait(next.process, next.window, 30000), 0u);
}
