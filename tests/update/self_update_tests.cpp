// The self-update's handshake and command lines, without a network: what a
// launcher started by its predecessor does with --wait-pid and --updated-to,
// and the leftover .old file it always removes.
#include "child_processes.h"
#include "install/file_digest.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "test_files.h"
#include "update/self_update.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// A process that ends by itself after sleep_ms: the git double told to sleep.
HANDLE start_sleeper(DWORD sleep_ms, DWORD& process_id)
{
    std::wstring command_line =
        L"\"" + test_double(L"git.exe") + L"\" -c credential.interactive=false sleep=" + std::to_wstring(sleep_ms);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process))
        return nullptr;
    CloseHandle(process.hThread);
    process_id = process.dwProcessId;
    return process.hProcess;
}

// A process id that names no process: one that has just ended.
DWORD ended_process_id()
{
    DWORD id = 0;
    HANDLE process = start_sleeper(0, id);
    if (process != nullptr) {
        WaitForSingleObject(process, 30000);
        CloseHandle(process);
    }
    return id;
}

std::string handle(std::vector<std::wstring> arguments)
{
    arguments.insert(arguments.begin(), L"ProjectQuillmar.exe");
    std::vector<wchar_t*> pointers;
    for (std::wstring& argument : arguments)
        pointers.push_back(&argument[0]);
    return handle_update_arguments((int)pointers.size(), pointers.data());
}

}  // namespace

TEST(UpdateArguments, UpdatedToAndTheLeftoverOldFile)
{
    const std::wstring old_file = launcher_executable_path() + L".old";
    ASSERT_FALSE(old_file.empty());
    const std::wstring gone = std::to_wstring(ended_process_id());
    struct arguments_case {
        const char* name;
        std::vector<std::wstring> arguments;
        std::string updated_to;
    };
    const std::vector<arguments_case> cases = {
        {"no arguments", {}, ""},
        {"the restart's arguments with a process that is gone",
         {L"--wait-pid", gone, L"--updated-to", L"abc1234"},
         "abc1234"},
        {"--updated-to as the last argument has no value", {L"--page", L"options", L"--updated-to"}, ""},
        {"the last --updated-to wins", {L"--updated-to", L"1111111", L"--updated-to", L"2222222"}, "2222222"},
        {"a value that is an option is read as one too", {L"--wait-pid", L"--updated-to", L"x"}, "x"},
        {"options are case-sensitive", {L"--Updated-To", L"abc1234"}, ""},
        {"wide units narrowed to their low byte", {L"--updated-to", L"a\u0142c"}, std::string("a\x42") + "c"},
        {"the '-' of a restart without a known commit", {L"--updated-to", L"-"}, "-"},
    };
    for (const arguments_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_whole_file(old_file, "the previous launcher"));
        const ULONGLONG started = GetTickCount64();
        EXPECT_EQ(handle(c.arguments), c.updated_to);
        // A process that is gone is not waited for (the wait is 15 s).
        EXPECT_LT(GetTickCount64() - started, 10000u);
        EXPECT_FALSE(path_exists(old_file)) << "the .old file is always removed";
    }
}

TEST(UpdateArguments, WaitsForThePredecessor)
{
    DWORD id = 0;
    HANDLE predecessor = start_sleeper(1500, id);
    ASSERT_NE(predecessor, nullptr);
    EXPECT_EQ(handle({L"--wait-pid", std::to_wstring(id), L"--updated-to", L"abc1234"}), "abc1234");
    EXPECT_EQ(WaitForSingleObject(predecessor, 0), WAIT_OBJECT_0) << "returned before the predecessor ended";
    CloseHandle(predecessor);
}

TEST(SelfUpdate, CommandLines)
{
    EXPECT_EQ(restart_command_line(L"C:\\Games\\Quillmar Launcher\\ProjectQuillmar.exe", 4242, "abc1234"),
              L"\"C:\\Games\\Quillmar Launcher\\ProjectQuillmar.exe\" --wait-pid 4242 --updated-to abc1234");
    EXPECT_EQ(restart_command_line(L"C:\\Q\\ProjectQuillmar.exe", 7, ""),
              L"\"C:\\Q\\ProjectQuillmar.exe\" --wait-pid 7 --updated-to -");
    EXPECT_EQ(handover_command_line(L"C:\\Q\\ProjectQuillmar.exe", 7, "abc1234", 0x1F4),
              L"\"C:\\Q\\ProjectQuillmar.exe\" --wait-pid 7 --updated-to abc1234 --up-event 500");
    EXPECT_EQ(source_update_command_line(L"D:\\src\\quillmar", 99, L"D:\\src\\quillmar\\build\\ProjectQuillmar.exe"),
              L"powershell.exe -NoProfile -ExecutionPolicy Bypass -File "
              L"\"D:\\src\\quillmar\\tools\\scripts\\update.ps1\" -WaitPid 99 -Launcher "
              L"\"D:\\src\\quillmar\\build\\ProjectQuillmar.exe\"");
}

TEST(SelfUpdate, SourceUpdateOutsideACheckout)
{
    std::string error;
    EXPECT_FALSE(run_source_update(error));
    EXPECT_EQ(error, "not a source checkout");
}

// A handle of this process for the one that handle_update_arguments takes
// over, as a launcher inherits it.
static HANDLE given_copy(HANDLE handle)
{
    HANDLE copy = nullptr;
    return DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)
               ? copy
               : nullptr;
}

// A launcher started by a predecessor that waits for it to come up: no wait
// at start-up and .old (the predecessor's image) kept; once up it signals the
// event it was given, waits for the predecessor to end and deletes .old. The
// event under the name launchers once used, made by anyone, is not touched.
TEST(UpdateArguments, APredecessorThatWaitsForUs)
{
    const std::wstring old_file = launcher_executable_path() + L".old";
    ASSERT_TRUE(write_whole_file(old_file, "the previous launcher"));
    DWORD id = 0;
    HANDLE predecessor = start_sleeper(3000, id);
    ASSERT_NE(predecessor, nullptr);
    HANDLE up = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(up, nullptr);
    const std::wstring guessed_name = L"ProjectQuillmarNewLauncherUp-" + std::to_wstring(id);
    HANDLE guessed = CreateEventW(nullptr, TRUE, FALSE, guessed_name.c_str());
    ASSERT_NE(guessed, nullptr);
    HANDLE given = given_copy(up);
    ASSERT_NE(given, nullptr);

    EXPECT_EQ(handle({L"--wait-pid", std::to_wstring(id), L"--updated-to", L"abc1234", L"--up-event",
                      std::to_wstring((uintptr_t)given)}),
              "abc1234");
    EXPECT_EQ(WaitForSingleObject(predecessor, 0), (DWORD)WAIT_TIMEOUT) << "waited for the predecessor at start-up";
    EXPECT_TRUE(predecessor_waits_for_us());
    EXPECT_TRUE(path_exists(old_file)) << "the predecessor's image was deleted while it runs";
    EXPECT_EQ(WaitForSingleObject(up, 0), (DWORD)WAIT_TIMEOUT) << "signalled before the first frame";

    tell_predecessor_we_are_up();
    EXPECT_EQ(WaitForSingleObject(up, 0), WAIT_OBJECT_0) << "the predecessor was not told";
    EXPECT_EQ(WaitForSingleObject(guessed, 0), (DWORD)WAIT_TIMEOUT) << "an event found by its name was signalled";
    EXPECT_FALSE(predecessor_waits_for_us());
    EXPECT_TRUE(wait_until(
        30000, [&] { return !path_exists(old_file); }, 20))
        << ".old was not deleted once the predecessor ended";
    EXPECT_EQ(WaitForSingleObject(predecessor, 0), WAIT_OBJECT_0) << ".old was deleted before the predecessor ended";
    tell_predecessor_we_are_up();  // a second call does nothing
    CloseHandle(guessed);
    CloseHandle(up);
    CloseHandle(predecessor);
}

// A hand-over that cannot be faked: an event made under the name launchers
// once used, or an --up-event value that names no handle of this process,
// makes no waiting predecessor; the predecessor is waited for at start-up.
TEST(UpdateArguments, NoEventButTheOneGiven)
{
    struct fake_case {
        const char* name;
        bool make_named_event;
        const wchar_t* up_event;  // nullptr: not given
    };
    const std::vector<fake_case> cases = {
        {"an event made under the old name", true, nullptr},
        {"a value that names no handle", false, L"4000000"},
        {"a value that is no number", false, L"12ab"},
    };
    for (const fake_case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD id = 0;
        HANDLE predecessor = start_sleeper(1500, id);
        ASSERT_NE(predecessor, nullptr);
        HANDLE named = nullptr;
        if (c.make_named_event) {
            named =
                CreateEventW(nullptr, TRUE, FALSE, (L"ProjectQuillmarNewLauncherUp-" + std::to_wstring(id)).c_str());
            ASSERT_NE(named, nullptr);
        }
        std::vector<std::wstring> arguments = {L"--wait-pid", std::to_wstring(id), L"--updated-to", L"abc1234"};
        if (c.up_event != nullptr) {
            arguments.push_back(L"--up-event");
            arguments.push_back(c.up_event);
        }
        EXPECT_EQ(handle(arguments), "abc1234");
        EXPECT_FALSE(predecessor_waits_for_us());
        EXPECT_EQ(WaitForSingleObject(predecessor, 0), WAIT_OBJECT_0) << "returned before the predecessor ended";
        if (named != nullptr) {
            EXPECT_EQ(WaitForSingleObject(named, 0), (DWORD)WAIT_TIMEOUT);
            CloseHandle(named);
        }
        CloseHandle(predecessor);
    }
}

// The old launcher's wait for the new one: up when it signals; otherwise
// (it ends first, or its time runs out and it is ended) the new executable
// goes aside as .failed. One swapped in before the start (a launcher that does
// not take the name itself) is undone; one started from .new never had the
// name, which stays the old one's throughout.
TEST(SelfUpdate, WaitForTheNewLauncher)
{
    enum class NewOne { SignalsUp, EndsAtOnce, NeverSignals };
    struct wait_case {
        const char* name;
        NewOne new_one;
        bool staged;
        bool up;
    };
    const std::vector<wait_case> cases = {
        {"it comes up", NewOne::SignalsUp, false, true},
        {"it ends before it is up", NewOne::EndsAtOnce, false, false},
        {"its time runs out", NewOne::NeverSignals, false, false},
        {"started from .new, it comes up", NewOne::SignalsUp, true, true},
        {"started from .new, it ends before it is up", NewOne::EndsAtOnce, true, false},
        {"started from .new, its time runs out", NewOne::NeverSignals, true, false},
    };
    for (const wait_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring folder = make_scratch_folder(L"wait-new-launcher");
        const std::wstring executable = path_join(folder, L"ProjectQuillmar.exe");
        if (c.staged) {
            ASSERT_TRUE(write_whole_file(executable, "the old launcher"));
            ASSERT_TRUE(write_whole_file(executable + L".new", "the new launcher"));
        } else {
            ASSERT_TRUE(write_whole_file(executable, "the new launcher"));
            ASSERT_TRUE(write_whole_file(executable + L".old", "the old launcher"));
        }
        DWORD id = 0;
        HANDLE process = start_sleeper(c.new_one == NewOne::EndsAtOnce ? 0 : 60000, id);
        ASSERT_NE(process, nullptr);
        HANDLE up = CreateEventW(nullptr, TRUE, c.new_one == NewOne::SignalsUp, nullptr);
        std::string error;
        const bool came_up = wait_for_new_launcher(process, up, 1500, executable, c.staged, error);
        EXPECT_EQ(came_up, c.up);
        EXPECT_EQ(error, "");
        std::string bytes;
        EXPECT_TRUE(read_whole_file(executable, bytes));
        EXPECT_EQ(bytes, c.up && !c.staged ? "the new launcher" : "the old launcher");
        if (!c.up) {
            EXPECT_TRUE(read_whole_file(executable + L".failed", bytes));
            EXPECT_EQ(bytes, "the new launcher");
            EXPECT_FALSE(path_exists(executable + L".old"));
            EXPECT_FALSE(path_exists(executable + L".new"));
            EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0) << "the new launcher was left running";
        }
        TerminateProcess(process, 0);
        CloseHandle(process);
        CloseHandle(up);
    }
}

// -----------------------------------------------------------------------------
// The way back, as each step of the hand-over leaves the launcher folder
// -----------------------------------------------------------------------------

namespace {

std::string digest_of_text(const std::wstring& folder, const std::string& bytes)
{
    const std::wstring scratch = path_join(folder, L"digest.bin");
    write_whole_file(scratch, bytes);
    const std::string digest = sha256_file_hex(scratch);
    DeleteFileW(scratch.c_str());
    return digest;
}

std::string bytes_or_missing(const std::wstring& path)
{
    std::string bytes;
    return read_whole_file(path, bytes) ? bytes : std::string("<missing>");
}

}  // namespace

// The new launcher, started from .new and up, takes the name in one rename:
// the previous launcher stays as .old and the mark says it is on trial,
// until its proof removes both. A download that is not the checked one does
// not get the name.
TEST(LauncherOnTrial, TakingTheName)
{
    struct take_case {
        const char* name;
        bool right_digest;
        std::string error_text;
    };
    const std::vector<take_case> cases = {
        {"the checked download", true, ""},
        {"another file than the checked one", false, "the download is not the checked one"},
    };
    for (const take_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring folder = make_scratch_folder(L"take-name");
        const std::wstring name = path_join(folder, L"ProjectQuillmar.exe");
        const std::wstring image = name + L".new";
        ASSERT_TRUE(write_whole_file(name, "the old launcher"));
        ASSERT_TRUE(write_whole_file(image, "the new launcher"));
        const std::string digest = digest_of_text(folder, c.right_digest ? "the new launcher" : "something else");
        EXPECT_EQ(take_launcher_name(image, name, digest), c.error_text);
        if (!c.error_text.empty()) {
            EXPECT_EQ(bytes_or_missing(name), "the old launcher");
            EXPECT_EQ(bytes_or_missing(image), "the new launcher");
            EXPECT_FALSE(path_exists(name + L".trial"));
            EXPECT_FALSE(launcher_on_trial());
            continue;
        }
        EXPECT_EQ(bytes_or_missing(name), "the new launcher");
        EXPECT_EQ(bytes_or_missing(name + L".old"), "the old launcher");
        EXPECT_EQ(bytes_or_missing(name + L".trial"), digest);
        EXPECT_FALSE(path_exists(image));
        EXPECT_TRUE(launcher_on_trial());
        prove_new_launcher();
        EXPECT_FALSE(launcher_on_trial());
        EXPECT_FALSE(path_exists(name + L".old")) << "proven: the previous launcher goes";
        EXPECT_FALSE(path_exists(name + L".trial"));
        EXPECT_EQ(bytes_or_missing(name), "the new launcher");
    }
}

// What a start finds after each step of the hand-over, when a process ended
// there: the launcher under the name on trial hands back to .old (started
// with --put-back); a hand-over cut before the name moved leaves the
// previous launcher, and the new one's files go; a proven one goes on.
TEST(LauncherOnTrial, AtTheNextStart)
{
    enum class Layout { DiedOnTrial, CutBeforeTheName, Proven, OnTrialWhileAnotherRuns };
    struct start_case {
        const char* name;
        Layout layout;
        StartAfterUpdate expected;
    };
    const std::vector<start_case> cases = {
        {"it died after taking the name", Layout::DiedOnTrial, StartAfterUpdate::HandedBack},
        {"the hand-over was cut before the name moved", Layout::CutBeforeTheName, StartAfterUpdate::GoOn},
        {"proven", Layout::Proven, StartAfterUpdate::GoOn},
        {"on trial and running: a second start", Layout::OnTrialWhileAnotherRuns, StartAfterUpdate::GoOn},
    };
    for (const start_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring folder = make_scratch_folder(L"trial-start");
        const std::wstring name = path_join(folder, L"ProjectQuillmar.exe");
        const std::wstring record = path_join(folder, L"record.txt");
        scoped_environment environment;
        environment.set(L"QUILLMAR_GAME_RECORD", record);
        // The previous launcher: a program of ours that records its start.
        ASSERT_TRUE(CopyFileW(test_double(L"Torvane.exe").c_str(), (name + L".old").c_str(), FALSE));
        const std::string new_bytes = "the new launcher";
        const std::string new_digest = digest_of_text(folder, new_bytes);
        HANDLE running = nullptr;
        switch (c.layout) {
        case Layout::DiedOnTrial:
        case Layout::OnTrialWhileAnotherRuns:
            ASSERT_TRUE(write_whole_file(name, new_bytes));
            ASSERT_TRUE(write_whole_file(name + L".trial", new_digest));
            break;
        case Layout::CutBeforeTheName:
            ASSERT_TRUE(write_whole_file(name, "the old launcher"));
            ASSERT_TRUE(write_whole_file(name + L".new", new_bytes));
            ASSERT_TRUE(write_whole_file(name + L".trial", new_digest));
            break;
        case Layout::Proven:
            ASSERT_TRUE(write_whole_file(name, new_bytes));
            break;
        }
        if (c.layout == Layout::OnTrialWhileAnotherRuns) {
            running = CreateMutexW(nullptr, FALSE, L"ProjectQuillmarLauncher");
            ASSERT_NE(running, nullptr);
        }
        EXPECT_EQ(check_launcher_on_trial(name, name), c.expected);
        std::vector<double_record> started;
        if (c.expected == StartAfterUpdate::HandedBack) {
            ASSERT_TRUE(wait_for_records(record, "game", 1, 30000, started)) << ".old was not started";
            const std::string command = started[0].count("command") != 0 ? started[0].at("command") : std::string();
            EXPECT_NE(command.find("--wait-pid " + std::to_string(GetCurrentProcessId())), std::string::npos)
                << command;
            EXPECT_NE(command.find("--put-back " + new_digest), std::string::npos) << command;
            EXPECT_TRUE(path_exists(name + L".trial")) << "the mark stays for the one that puts itself back";
        } else {
            EXPECT_FALSE(path_exists(record)) << "something was started";
        }
        if (c.layout == Layout::CutBeforeTheName) {
            EXPECT_EQ(bytes_or_missing(name), "the old launcher");
            EXPECT_FALSE(path_exists(name + L".new"));
            EXPECT_FALSE(path_exists(name + L".trial"));
        }
        if (c.layout == Layout::OnTrialWhileAnotherRuns)
            EXPECT_TRUE(path_exists(name + L".trial"));
        if (running != nullptr)
            CloseHandle(running);
    }
}

// --put-back: the previous launcher, running as .old, replaces the failed
// one under the name in one rename; the failed one stays as .failed, so its
// release is not offered again. Only over the launcher the mark names.
TEST(LauncherOnTrial, PuttingThePreviousOneBack)
{
    struct back_case {
        const char* name;
        bool mark_names_it;
        bool put_back;
    };
    const std::vector<back_case> cases = {
        {"the failed one is the one on trial", true, true},
        {"the mark names another launcher", false, false},
    };
    for (const back_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring folder = make_scratch_folder(L"put-back");
        const std::wstring name = path_join(folder, L"ProjectQuillmar.exe");
        const std::wstring image = name + L".old";
        ASSERT_TRUE(write_whole_file(name, "the failed launcher"));
        ASSERT_TRUE(write_whole_file(image, "the previous launcher"));
        const std::string failed_digest = digest_of_text(folder, "the failed launcher");
        ASSERT_TRUE(write_whole_file(name + L".trial", c.mark_names_it ? failed_digest : std::string(64, 'A')));
        EXPECT_EQ(put_previous_launcher_back(image, name, failed_digest), c.put_back);
        EXPECT_EQ(new_version_undone_at_start(), c.put_back);
        EXPECT_FALSE(new_version_undone_at_start()) << "said once";
        if (c.put_back) {
            EXPECT_EQ(bytes_or_missing(name), "the previous launcher");
            EXPECT_EQ(bytes_or_missing(name + L".failed"), "the failed launcher");
            EXPECT_FALSE(path_exists(image));
            EXPECT_FALSE(path_exists(name + L".trial"));
        } else {
            EXPECT_EQ(bytes_or_missing(name), "the failed launcher");
            EXPECT_EQ(bytes_or_missing(image), "the previous launcher");
        }
    }
}
