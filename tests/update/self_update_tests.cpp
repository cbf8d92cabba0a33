// The self-update's handshake and command lines, without a network: what a
// launcher started by its predecessor does with --wait-pid and --updated-to,
// and the leftover .old file it always removes.
#include "child_processes.h"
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
            named = CreateEventW(nullptr, TRUE, FALSE, (L"ProjectQuillmarNewLauncherUp-" + std::to_wstring(id)).c_str());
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
// goes aside as .failed and the old one comes back to its own path.
TEST(SelfUpdate, WaitForTheNewLauncher)
{
    enum class NewOne { SignalsUp, EndsAtOnce, NeverSignals };
    struct wait_case {
        const char* name;
        NewOne new_one;
        bool up;
    };
    const std::vector<wait_case> cases = {
        {"it comes up", NewOne::SignalsUp, true},
        {"it ends before it is up", NewOne::EndsAtOnce, false},
        {"its time runs out", NewOne::NeverSignals, false},
    };
    for (const wait_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring folder = make_scratch_folder(L"wait-new-launcher");
        const std::wstring executable = path_join(folder, L"ProjectQuillmar.exe");
        ASSERT_TRUE(write_whole_file(executable, "the new launcher"));
        ASSERT_TRUE(write_whole_file(executable + L".old", "the old launcher"));
        DWORD id = 0;
        HANDLE process = start_sleeper(c.new_one == NewOne::EndsAtOnce ? 0 : 60000, id);
        ASSERT_NE(process, nullptr);
        HANDLE up = CreateEventW(nullptr, TRUE, c.new_one == NewOne::SignalsUp, nullptr);
        std::string error;
        const bool came_up = wait_for_new_launcher(process, up, 1500, executable, error);
        EXPECT_EQ(came_up, c.up);
        EXPECT_EQ(error, "");
        std::string bytes;
        EXPECT_TRUE(read_whole_file(executable, bytes));
        EXPECT_EQ(bytes, c.up ? "the new launcher" : "the old launcher");
        if (!c.up) {
            EXPECT_TRUE(read_whole_file(executable + L".failed", bytes));
            EXPECT_EQ(bytes, "the new launcher");
            EXPECT_FALSE(path_exists(executable + L".old"));
            EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0) << "the new launcher was left running";
        }
        TerminateProcess(process, 0);
        CloseHandle(process);
        CloseHandle(up);
    }
}
