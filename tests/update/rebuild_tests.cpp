// The build process slot and the rebuild under Wine, with the powershell.exe
// double: the slot's states, the written script, both command lines, a
// second start, the failures of the start, the outcome reported once, and
// when a rebuild is needed.
//
// [SECTION] Build process slot
// [SECTION] Written script
// [SECTION] Command lines
// [SECTION] Starting twice and failing to start
// [SECTION] Outcome
// [SECTION] Whether to rebuild
#include "build_runs.h"
#include "child_processes.h"
#include "install/game_folder.h"
#include "kept_language.h"
#include "platform/localization_errors.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "platform/windows_error.h"
#include "refused_allocations.h"
#include "screens/job_outcomes.h"
#include "update/update_triggers.h"
#include "platform/build_constants.h"
#include "platform/localization.h"
#include "screens/status_line.h"
#include "test_files.h"
#include "update/build_process.h"
#include "update/rebuild.h"
#include "update/rebuild_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <windows.h>

namespace {

// The first poll of the process, taken before any test can start a build.
struct first_poll : ::testing::Environment {
    // googletest runs this after RUN_ALL_TESTS begins and before the first test, whatever the
    // order or filter of the tests. That makes it the one place where the slot is sure to be
    // untouched.
    void SetUp() override { state = poll_build_process(&exit_code); }
    // Both members start with values that the test does not expect, so a poll that never ran or
    // left the code unwritten cannot pass for a correct answer.
    JobState state = JobState::Running;
    int32_t exit_code = 12345;
};
// Environments have to be registered before RUN_ALL_TESTS, which the initialisation of a global
// variable ensures. googletest takes ownership of the object and deletes it, so this pointer is
// only for reading the result and must not be deleted.
first_poll* const first_poll_of_process = static_cast<first_poll*>(::testing::AddGlobalTestEnvironment(new first_poll));

// A missing record or key gives a text such as "<no cwd in record 0>" instead of an exception from
// at(), so the comparison in the test fails with a message that says what was absent.
std::string record_field(const std::vector<double_record>& records, size_t index, const char* key)
{
    if (index >= records.size() || records[index].count(key) == 0)
        return "<no " + std::string(key) + " in record " + std::to_string(index) + ">";
    return records[index].at(key);
}

// The cast matters for bytes above 0x7F, as in UTF-8 text: where char is signed they are negative,
// and std::tolower is undefined for negative values other than EOF.
std::string lower(std::string text)
{
    for (char& c : text)
        c = (char)std::tolower((unsigned char)c);
    return text;
}

// Puts the process in a folder and the interface language as the test wants,
// and both back afterwards.
class RebuildTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running. The slot belongs to the whole
    // process: with a build still running, a new start would report success without starting
    // anything, and the test would judge the wrong build.
    void SetUp() override
    {
        ASSERT_FALSE(test_double(L"powershell.exe").empty())
            << "powershell.exe test double not on the search path (ctest puts it on WINEPATH)";
        ASSERT_NE(poll_build_process(), JobState::Running) << "a build of an earlier test still runs";
        GetCurrentDirectoryW(MAX_PATH, saved_directory_);
    }
    // A process keeps its current directory open, so leaving it inside a test's folder would also
    // stand in the way of removing that folder.
    void TearDown() override { SetCurrentDirectoryW(saved_directory_); }
    void enter(const std::wstring& folder) { ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str())) << narrow(folder); }

private:
    // Starts empty because TearDown runs even when SetUp stops at an assertion before the call
    // that fills it.
    wchar_t saved_directory_[MAX_PATH] = {};
    // The choice 2 gives the English texts that most tests here expect, and 1 gives Portuguese.
    // Tests may overwrite language_choice freely, since this member puts the earlier value back
    // when the fixture is destroyed.
    kept_language_choice language_{2};
};

}  // namespace

// -----------------------------------------------------------------------------
// [SECTION] Build process slot
// -----------------------------------------------------------------------------

TEST(BuildSlot, BeforeAnyBuild)
{
    // Reads what was polled at the start of the run instead of polling now, because by this time
    // another test may have left the slot in an end state. The code of 0 was written by that poll,
    // since the member began as 12345.
    EXPECT_EQ(first_poll_of_process->state, JobState::NotStarted);
    EXPECT_EQ(first_poll_of_process->exit_code, 0);
}

TEST_F(RebuildTest, SlotDuringAndAfterBuilds)
{
    // The exit code is held twice: as the text handed to the double through the environment, and
    // as the signed number the slot must report. Windows exit codes are unsigned 32-bit values, so
    // 0xC000013A, which is 3221225786, reads as 3221225786 - 4294967296 = -1073741510.
    struct ending_case {
        const char* name;
        std::wstring exit_code;
        JobState state;
        int32_t code;
    };
    // Neighbouring rows have different codes, so the check during a build can tell the code of the
    // previous build from that of the running one. Only 0 counts as success; a negative code is a
    // failure like a positive one.
    const std::vector<ending_case> cases = {
        {"exit code 7", L"7", JobState::Failed, 7},
        {"exit code 0", L"0", JobState::Succeeded, 0},
        {"a negative exit code", L"-1073741510", JobState::Failed, -1073741510},
        {"exit code 1", L"1", JobState::Failed, 1},
    };
    for (const ending_case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t code_before = 12345;
        poll_build_process(&code_before);
        // The exit code has to be in the environment before start, because a child process
        // receives its copy of the variables when it is created. The double then stays alive until
        // release, which gives the checks in between a build that is certainly running.
        held_build build(L"slot");
        build.environment.set(L"QUILLMAR_POWERSHELL_EXIT", c.exit_code);
        std::string error_text;
        ASSERT_TRUE(build.start(error_text)) << error_text;

        // While it runs, the code is still that of the last build that ended.
        int32_t code_during = 12345;
        EXPECT_EQ(poll_build_process(&code_during), JobState::Running);
        EXPECT_EQ(code_during, code_before);
        // The pointer for the exit code is optional, and leaving it out must not change the state
        // that is reported.
        EXPECT_EQ(poll_build_process(), JobState::Running);

        build.release();
        ASSERT_TRUE(wait_until_no_build_runs()) << "the build did not end within 30 s";
        // The second poll shows that reading the end state does not use it up. The slot goes on
        // reporting the same state and code until another build starts.
        for (int poll = 1; poll <= 2; ++poll) {
            SCOPED_TRACE("poll " + std::to_string(poll) + " after the end");
            int32_t code_after = 12345;
            EXPECT_EQ(poll_build_process(&code_after), c.state);
            EXPECT_EQ(code_after, c.code);
        }
    }
}

// -----------------------------------------------------------------------------
// [SECTION] Written script
// -----------------------------------------------------------------------------

TEST_F(RebuildTest, ScriptFileBytes)
{
    held_build build(L"script");
    // This must be the very path that the build writes to, or the filler put there below would
    // prove nothing about overwriting.
    const std::wstring script = path_join(build.temp, L"quillmar_rebuild.ps1");
    // A longer earlier copy must not leave its tail behind.
    ASSERT_TRUE(write_whole_file(script, std::string(200000, '\r')));
    std::string error_text;
    ASSERT_TRUE(build.start(error_text)) << error_text;
    // The script is read right after this without waiting for the process to end, so the test
    // relies on start having written the whole file before it returns.
    build.release();

    std::string bytes;
    ASSERT_TRUE(read_whole_file(script, bytes));
    // Has to stop the test here, since substr(3) below throws when the file has fewer than three
    // bytes.
    ASSERT_GE(bytes.size(), 3u);
    // The UTF-8 byte order mark. Windows PowerShell reads a script without one in the system's
    // ANSI code page.
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    const std::string text = bytes.substr(3);
    // The filler consisted of carriage returns only, so this check finds any part of it that
    // outlived the overwrite as well as Windows line endings in the script itself. The size check
    // further down covers the same mistake from the other side.
    EXPECT_EQ(text.find('\r'), std::string::npos) << "carriage return in the script";
    // Stops at the first offending byte instead of printing a message for each one. The reported
    // position counts from the start of the file, hence the 3 for the byte order mark that was cut
    // off.
    for (size_t i = 0; i < text.size(); ++i)
        ASSERT_LT((unsigned char)text[i], 0x80) << "byte " << i + 3 << " is not ASCII";
    EXPECT_LT(text.size(), 200000u);

    // Every step's messages, commands and exit codes, as the script must hold them.
    struct fragment_case {
        const char* step;
        std::vector<std::string> fragments;
    };
    // Fragments are searched for as exact text. Where a command begins and ends with a line break
    // in the list, it has to fill its whole line, so an option added to git fetch or to the
    // checkout fails the test, while text around the other fragments may change.
    const std::vector<fragment_case> steps = {
        {"1 parameters",
         {"[string]$Dir", "[string]$Repo", "[string]$Commit", "[string]$GameDir", "[switch]$OnlyThisCommit"}},
        {"2 preferences", {"$ErrorActionPreference = 'Continue'", "$ProgressPreference = 'SilentlyContinue'"}},
        {"3 window title", {"try { $Host.UI.RawUI.WindowTitle = 'Project Quillmar - recompilando o jogo' } catch { }"}},
        {"the log beside the script",
         {"try { Start-Transcript -LiteralPath (Join-Path $PSScriptRoot 'quillmar_rebuild.log') -Force | Out-Null } "
          "catch { }"}},
        {"4 failure routine",
         {"Write-Host \"##FAIL $Reason\" -ForegroundColor Red", "Read-Host 'Aperte Enter para fechar'", "exit 1"}},
        {"5 path refresh",
         {"$env:Path = [Environment]::GetEnvironmentVariable('Path', 'Machine') + ';' +",
          "[Environment]::GetEnvironmentVariable('Path', 'User')"}},
        {"6 introduction",
         {"Write-Host 'Project Quillmar - recompilar o jogo a partir dos SEUS arquivos (pasta game)' -ForegroundColor "
          "Yellow",
          "Write-Host 'Na primeira vez as ferramentas de compilacao sao instaladas (Visual Studio Build Tools C++, LLVM, "
          "CMake,'",
          "Write-Host 'Ninja, Python e Git: ~8 GB no disco C:) e o Windows pode pedir permissao de administrador.'",
          "Write-Host 'A recompilacao leva de 15 a 40 minutos; as proximas atualizacoes sao bem mais rapidas.'",
          "Write-Host 'Pode minimizar esta janela, mas nao feche.'"}},
        {"8 git through winget",
         {"if (-not (Get-Command git -ErrorAction SilentlyContinue))",
          "if (-not (Get-Command winget -ErrorAction SilentlyContinue))",
          "Stop-WithFailure \"winget nao encontrado: instale o 'Instalador de Aplicativo' pela Microsoft Store.\"",
          "Write-Host 'Instalando o Git...' -ForegroundColor Cyan",
          "\n    winget install --id Git.Git -e --accept-package-agreements --accept-source-agreements "
          "--disable-interactivity\n",
          "Stop-WithFailure 'nao foi possivel instalar o Git.'"}},
        {"9 source folder",
         {"$source = Join-Path $Dir 'source'",
          "Write-Host 'Baixando o codigo-fonte do Project Quillmar...' -ForegroundColor Cyan"}},
        {"10 clone or fetch",
         {"if (-not (Test-Path -LiteralPath (Join-Path $source '.git')))",
          "\n    git clone --filter=blob:none $Repo $source\n", "Stop-WithFailure 'git clone falhou (sem internet?).'",
          "\n    git -C $source fetch origin\n", "Stop-WithFailure 'git fetch falhou (sem internet?).'"}},
        {"11 target",
         {"$target = 'origin/main'", "if ($Commit -ne '')", "git -C $source cat-file -e \"$Commit^{commit}\" 2>$null",
          "if ($LASTEXITCODE -eq 0) { $target = $Commit }"}},
        {"only the launcher's own commit",
         {"if ($OnlyThisCommit -and $target -ne $Commit) {",
          "Write-Host \"##FAIL o repositorio do projeto nao tem o commit de que este launcher foi feito ($Commit); "
          "nada foi compilado, porque este launcher so compila esse commit. Verifique a internet e tente de novo, ou "
          "atualize o launcher.\" -ForegroundColor Red",
          "Stop-WithFailure \"the project's repository does not have the commit this launcher was built from "
          "($Commit); nothing was built, since this launcher builds only that commit. Check the internet connection "
          "and try again, or update the launcher.\""}},
        {"12 checkout",
         {"\ngit -C $source -c advice.detachedHead=false checkout --force $target\n",
          "Stop-WithFailure \"git checkout $target falhou.\""}},
        {"13 setup.ps1",
         {"if ($gameFolder -eq '') { $gameFolder = Join-Path $Dir 'game' }",
          "$setup = Join-Path $source 'tools\\scripts\\setup.ps1'",
          "\npowershell -NoProfile -ExecutionPolicy Bypass -File $setup -GameDir $gameFolder -Deploy $Dir "
          "-InstallPrereqs -ResetSubmodules -NoPause | Out-Host\n"}},
        {"14 exit code",
         {"$code = $LASTEXITCODE\n",
          "if ($code -ne 0) { Read-Host 'Aperte Enter para fechar' | Out-Null }\nexit $code\n"}},
    };
    // Missing fragments do not stop the loop, so one run lists all that are absent, each under the
    // name of its step.
    for (const fragment_case& step : steps) {
        SCOPED_TRACE(step.step);
        for (const std::string& fragment : step.fragments)
            EXPECT_NE(text.find(fragment), std::string::npos) << "missing: " << fragment;
    }
    // The order of the steps that depend on each other.
    const char* in_order[] = {"param(",
                              "function Stop-WithFailure",
                              "function Update-ToolPath",
                              "-ForegroundColor Yellow",
                              "\nUpdate-ToolPath\n",
                              "Get-Command git",
                              "$source = Join-Path",
                              "git clone",
                              "$target = 'origin/main'",
                              "if ($OnlyThisCommit -and $target -ne $Commit)",
                              "checkout --force",
                              "tools\\scripts\\setup.ps1",
                              "exit $code"};
    // Each search starts where the previous fragment was found, so a fragment that occurs only
    // earlier in the script counts as missing. The line breaks around Update-ToolPath in the list
    // pick the call, not the function's definition, which has the word function before the name.
    size_t at = 0;
    for (const char* fragment : in_order) {
        const size_t found = text.find(fragment, at);
        EXPECT_NE(found, std::string::npos) << "out of order or missing: " << fragment;
        // After a miss the position stays where it was, so the remaining fragments are still
        // checked against the last one found.
        if (found != std::string::npos)
            at = found;
    }
}

// -----------------------------------------------------------------------------
// [SECTION] Command lines
// -----------------------------------------------------------------------------

TEST_F(RebuildTest, BothCommandLines)
{
    const std::string powershell_file = "powershell.exe -NoProfile -ExecutionPolicy Bypass -File ";
    const std::string repo = std::string(repository_url) + ".git";
    // Says where the case puts game\default.xex, the file by which the launcher finds the game
    // folder. With nowhere, no such file is written.
    enum game_place { in_launcher, in_parent, in_current, nowhere };
    struct command_case {
        const char* name;
        bool in_checkout;
        game_place game;
    };
    const std::vector<command_case> cases = {
        {"written script, game beside the launcher", false, in_launcher},
        {"written script, game in the launcher folder's parent", false, in_parent},
        {"written script, game in the current directory", false, in_current},
        {"written script, no game anywhere", false, nowhere},
        {"source checkout", true, in_launcher},
    };
    int index = 0;
    for (const command_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The number gives each case a name of its own, command-0 to command-4, so a game or
        // script left by one case cannot decide the result of the next.
        held_build build(L"command-" + std::to_wstring(index++));
        const std::wstring parent = path_join(build.folder, L"Parent Folder");
        const std::wstring current = path_join(build.folder, L"current");
        // Both folder names of the plain cases contain a blank, so the paths in the expected
        // command line are right only when they are quoted. The launcher must be set before start,
        // which takes its folder from here.
        build.launcher = path_join(parent, c.in_checkout ? L"build-x64" : L"Launcher Folder");
        ASSERT_TRUE(create_directories(extended_length_path(build.launcher)));
        ASSERT_TRUE(create_directories(extended_length_path(current)));
        // These three files in the folder above make the launcher count as part of a source
        // checkout. The case in ManagedSourceBesideTheLauncher uses the same set.
        if (c.in_checkout) {
            for (const wchar_t* mark : {L".git\\HEAD", L"launcher\\main.cpp", L"tools\\scripts\\update.ps1"})
                ASSERT_TRUE(write_file_making_folders(path_join(parent, mark), "x"));
        }
        // Also the folder whose game subfolder the command line has to name. When no game exists
        // anywhere, that is still the launcher's own folder, so nowhere shares its result with
        // in_launcher.
        const std::wstring root = c.game == in_launcher  ? build.launcher
                                  : c.game == in_parent  ? parent
                                  : c.game == in_current ? current
                                                         : build.launcher;
        if (c.game != nowhere) {
            ASSERT_TRUE(write_file_making_folders(path_join(root, L"game\\default.xex"), "xex"));
        }
        // Done in each case, not only for in_current, so that the current directory never holds a
        // game by accident. TearDown leaves the folder again after the last case.
        enter(current);

        std::string error_text;
        ASSERT_TRUE(build.start(error_text)) << error_text;
        build.release();
        std::vector<double_record> started;
        // A successful start only means that the process was created. The double writes its record
        // some time later, so the test has to wait for it.
        ASSERT_TRUE(wait_for_records(build.record, "powershell", 1, 30000, started))
            << "powershell.exe was not started within 30 s";

        const std::wstring script = path_join(build.temp, L"quillmar_rebuild.ps1");
        // In a checkout the build runs the checkout's own setup.ps1 and passes neither commit nor
        // game folder. Otherwise it runs the written script with all its values, and
        // -OnlyThisCommit is expected only if this build has release keys, so the test fits
        // launchers built with or without them.
        const std::string expected =
            c.in_checkout
                ? powershell_file + "\"" + narrow(parent) + "\\tools\\scripts\\setup.ps1\" -InstallPrereqs"
                : powershell_file + "\"" + narrow(script) + "\" -Dir \"" + narrow(build.launcher) + "\" -Repo \"" +
                      repo + "\" -Commit \"" + launcher_commit + "\" -GameDir \"" + narrow(path_join(root, L"game")) +
                      "\"" + (trusted_release_keys[0] != 0 ? " -OnlyThisCommit" : "");
        EXPECT_EQ(record_field(started, 0, "command"), expected);
        // Windows paths ignore case and the child may report its folder in another spelling, so
        // only this comparison is made in lower case. The command line above has to match exactly.
        EXPECT_EQ(lower(record_field(started, 0, "cwd")), lower(narrow(build.launcher)));
        EXPECT_EQ(path_exists(script), !c.in_checkout) << "the script is written only outside a checkout";
    }
}

// -----------------------------------------------------------------------------
// [SECTION] Starting twice and failing to start
// -----------------------------------------------------------------------------

TEST_F(RebuildTest, SecondStartWhileOneRunsStartsNothing)
{
    held_build build(L"twice");
    std::string error_text;
    ASSERT_TRUE(build.start(error_text)) << error_text;
    std::string second_error;
    // A start during a running build counts as success and leaves the error text empty, so true
    // does not prove that a new process was created. The process count and the records further
    // down do that.
    EXPECT_TRUE(build.start(second_error));
    EXPECT_EQ(second_error, "");

    // The same through the action, which reports the running build as started.
    decline_automatic(AutomaticAction::GameRebuild, "earlier");
    // An arbitrary deadline other than 0, so that the check below can see that asking for a build
    // cancels a pending countdown.
    set_rebuild_countdown_for_test(12345);
    clear_status();
    // The request alone is not enough for the checks that follow: the status line is read only
    // after take_job_outcomes has had its turn, as in the other tests of this action.
    request_build();
    take_job_outcomes();
    EXPECT_EQ(status_text, "Building the game: follow it in the PowerShell window that opened.");
    EXPECT_FALSE(status_is_error);
    EXPECT_EQ(rebuild_countdown_deadline(), 0u);
    // Asking for the build by hand also settles the automatic one: the launcher's commit replaces
    // the earlier mark, so the same commit is not due for another rebuild.
    EXPECT_EQ(rebuild_done_for(), launcher_commit);

    // Held, the one build cannot have ended: every start is still in the list.
    EXPECT_EQ(own_child_processes(L"powershell.exe").size(), 1u);
    build.release();
    ASSERT_TRUE(wait_until_no_build_runs()) << "the build did not end within 30 s";
    // The process list was checked while the build was held, and the records are counted once it
    // has ended. Together they rule out a second process that ran only briefly.
    EXPECT_EQ(records_with_role(read_records(build.record), "powershell").size(), 1u);
}

TEST_F(RebuildTest, FailuresToStart)
{
    held_build build(L"failures");
    // Only the path is made, and the folder is deliberately never created, so writing the script
    // fails with error 3, path not found.
    const std::wstring missing_temp = path_join(build.folder, L"missing");
    const std::wstring blocked_temp = path_join(build.folder, L"blocked");
    // A folder where the script should go.
    ASSERT_TRUE(create_directories(extended_length_path(path_join(blocked_temp, L"quillmar_rebuild.ps1"))));
    // Holds only the two Windows folders and thereby leaves out the one with the powershell.exe
    // double. CreateProcess then finds no such program and fails with code 2, file not found.
    std::wstring search_path_without_powershell;
    for (const wchar_t* folder : {L"C:\\windows\\system32", L"C:\\windows"})
        search_path_without_powershell += std::wstring(folder) + L";";

    struct failure_case {
        const char* name;
        std::wstring temp;
        bool without_powershell;
        std::string error_text;
        size_t smallest_refused_allocation = 0;  // 0: none refused
    };
    // The first three cases fail before any process is involved, at the temporary folder or the
    // script. The long folder has 3 + 300 = 303 characters, more than the 260 of MAX_PATH. The
    // last two have a usable temporary folder and fail later, at the process or its command line.
    const std::vector<failure_case> cases = {
        {"temporary folder missing", missing_temp, false,
         "cannot write " + narrow(path_join(missing_temp, L"quillmar_rebuild.ps1")) + ": " +
             windows_error_text(ERROR_PATH_NOT_FOUND) + " (error 3)"},
        {"script path is a folder", blocked_temp, false,
         "cannot write " + narrow(path_join(blocked_temp, L"quillmar_rebuild.ps1")) + ": access denied"},
        {"temporary folder longer than a classic path", L"C:\\" + std::wstring(300, L't'), false, "no temp folder"},
        {"no powershell.exe", build.temp, true, "CreateProcess failed (2)"},
        {"no memory for the command line", build.temp, false, "out of memory", 256},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each case gives the variables back before the next one sets
        // its own. GetTempPath looks at TMP, TEMP and USERPROFILE in that order, so all three have
        // to point to the case's folder.
        scoped_environment places;
        places.set(L"TMP", c.temp);
        places.set(L"TEMP", c.temp);
        places.set(L"USERPROFILE", c.temp);
        if (c.without_powershell)
            places.set(L"PATH", search_path_without_powershell);
        // Earlier tests decide what the slot holds here, so the state is remembered and compared
        // instead of being expected to have a fixed value.
        int32_t code_before = 0;
        const JobState state_before = poll_build_process(&code_before);

        std::string error_text;
        // Declared outside the block because the refusal must be over before the checks run:
        // comparing and printing strings allocates memory too.
        bool started = false;
        {
            // A pointer, because only one case refuses memory. It is destroyed at the end of the
            // block, which limits the refusal to the start itself.
            std::unique_ptr<refused_allocations> refused;
            if (c.smallest_refused_allocation != 0)
                refused.reset(new refused_allocations(c.smallest_refused_allocation));
            started = build.start(error_text);
        }
        EXPECT_FALSE(started);
        EXPECT_EQ(error_text, c.error_text);
        int32_t code_after = 0;
        // A start that fails must not look like a build that failed: both the state and the code
        // of the last real build have to stay.
        EXPECT_EQ(poll_build_process(&code_after), state_before) << "the slot changed";
        EXPECT_EQ(code_after, code_before);

        take_job_outcomes();  // catches up with builds of earlier tests, so only the start is worded
        clear_status();
        {
            std::unique_ptr<refused_allocations> refused;
            if (c.smallest_refused_allocation != 0)
                refused.reset(new refused_allocations(c.smallest_refused_allocation));
            // The same failure once more through the action that the window uses, with the refusal
            // set up afresh since the first one has ended.
            request_build();
            take_job_outcomes();
        }
        // The error of the start is not shown as it stands but goes through screen_error_text
        // first. The test applies the same function, so it checks the joining of the two parts and
        // not the wording of each error.
        EXPECT_EQ(status_text, "Could not start the build: " + screen_error_text(c.error_text, false));
        EXPECT_TRUE(status_is_error);
        EXPECT_TRUE(own_child_processes(L"powershell.exe").empty());
    }
}

// -----------------------------------------------------------------------------
// [SECTION] Outcome
// -----------------------------------------------------------------------------

TEST_F(RebuildTest, OutcomeIsReportedOncePerBuild)
{
    // A text that ends in a blank is only the beginning of the expected message, because the path
    // that follows depends on the build's temporary folder and is added in the loop.
    struct outcome_case {
        const char* name;
        int32_t language;
        std::wstring exit_code;
        bool closed_from_outside;  // as when the user closes the console window
        std::string text;          // followed by the build's log when it ends with ": "
        bool is_error;
        bool script_runs = false;  // the script ran as far as its log (the double writes it)
    };
    // The launcher folder of the test holds no built game, so a build that
    // ends with 0 here has left none (the end to end tests build one).
    const std::vector<outcome_case> cases = {
        {"exit code 0 without a built game", 2, L"0", false,
         "The build ended without a built game (its files are missing). See its log: ", true, true},
        // As Wine's stand-in for PowerShell does: it ends at once with 0.
        {"exit code 0 without running the script", 2, L"0", false,
         "The build ended without a built game: its script did not run (PowerShell ended without running ", true},
        {"exit code 0 without running the script, in Portuguese", 1, L"0", false,
         "A recompilação terminou sem o jogo compilado: o script dela não rodou (o PowerShell terminou sem rodar ",
         true},
        {"failure with code 1", 2, L"1", false,
         "The build failed (code 1). See the message in the PowerShell window; \"Report a problem\" helps send the "
         "details.",
         true},
        {"window closed by the user", 2, L"0", true,
         "The build failed (code -1073741510). See the message in the PowerShell window; \"Report a problem\" helps "
         "send the details.",
         true},
        {"exit code 0 without a built game, in Portuguese", 1, L"0", false,
         "A recompilação terminou sem o jogo compilado (faltam os arquivos dele). Veja o registro dela: ", true, true},
        {"failure in Portuguese", 1, L"-2", false,
         "A recompilação falhou (código -2). Veja a mensagem na janela do PowerShell; \"Relatar problema\" ajuda a "
         "enviar os detalhes.",
         true},
    };
    for (const outcome_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the outcome is taken, since that is when the message is worded. The fixture
        // puts the earlier choice back after the test.
        language_choice.store(c.language);
        take_job_outcomes();  // catches up with builds of earlier tests
        held_build build(L"outcome");
        build.environment.set(L"QUILLMAR_POWERSHELL_EXIT", c.exit_code);
        // Two cases end with 0 and no built game, and only the log tells them apart: with a new
        // log the message says that files are missing, and without one it says that the script did
        // not run.
        build.environment.set(L"QUILLMAR_POWERSHELL_RUNS", c.script_runs ? L"1" : L"0");
        // A log left by an earlier build is not this one's.
        ASSERT_TRUE(write_file_making_folders(path_join(build.temp, L"quillmar_rebuild.log"), "an earlier build"));
        std::string error_text;
        ASSERT_TRUE(build.start(error_text)) << error_text;
        clear_status();
        // A page other than Home, so that the jump to Home when the outcome arrives can be seen.
        current_page = Options;
        installed_game.game_compiled = true;  // the launcher folder of the test holds no game: the refresh clears it

        take_job_outcomes();
        EXPECT_EQ(status_text, "") << "reported while the build runs";
        if (c.closed_from_outside) {
            // The process number comes from the double's own record, so the test must wait until
            // it has been written. The build is not released in this branch, which keeps the
            // process alive until it is ended from outside.
            std::vector<double_record> started;
            ASSERT_TRUE(wait_for_records(build.record, "powershell", 1, 30000, started))
                << "powershell.exe was not started within 30 s";
            HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, std::stoul(started[0].at("pid")));
            ASSERT_NE(process, nullptr);
            // The exit code given here takes the place of the one in the row. Read as a signed
            // number it is the -1073741510 of the expected message.
            EXPECT_TRUE(TerminateProcess(process, 0xC000013A));
            CloseHandle(process);
        } else {
            build.release();
        }
        const ULONGLONG deadline = GetTickCount64() + 30000;
        // An outcome reaches the status line only through take_job_outcomes, so the loop keeps
        // calling it, as the window would, and stops at the first text or after 30 seconds.
        while (status_text.empty() && GetTickCount64() < deadline) {
            take_job_outcomes();
            Sleep(2);
        }
        ASSERT_FALSE(status_text.empty()) << "no outcome within 30 s";
        // An ending of ": " asks for the log's path. That ending also satisfies the test for a
        // final blank on the next line, so the log has to be tried first below; a blank without
        // the colon asks for the script's path and the closing bracket.
        const bool with_log = c.text.size() >= 2 && c.text.compare(c.text.size() - 2, 2, ": ") == 0;
        const bool with_script = c.text.size() >= 1 && c.text.back() == ' ';
        EXPECT_EQ(status_text, with_log ? c.text + wide_to_utf8(path_join(build.temp, L"quillmar_rebuild.log"))
                               : with_script
                                   ? c.text + wide_to_utf8(path_join(build.temp, L"quillmar_rebuild.ps1")) + ")."
                                   : c.text);
        if (!with_log)
            EXPECT_EQ(status_text.find("quillmar_rebuild.log"), std::string::npos)
                << "a log that does not exist is named";
        EXPECT_EQ(status_is_error, c.is_error);
        EXPECT_EQ(current_page, Home);
        EXPECT_FALSE(installed_game.game_compiled) << "the game state was not refreshed";

        // The slot keeps its end state; the outcome is not shown again.
        clear_status();
        // Leaves Home again, so an outcome reported a second time would show twice over: as a text
        // on the status line and as another jump to Home.
        current_page = Options;
        take_job_outcomes();
        take_job_outcomes();
        EXPECT_EQ(status_text, "");
        EXPECT_EQ(current_page, Options);
    }
}

// -----------------------------------------------------------------------------
// [SECTION] Whether to rebuild
// -----------------------------------------------------------------------------

TEST(RebuildNeeded, FiveConditions)
{
    const std::string commit = "0123456789abcdef0123456789abcdef01234567";
    const std::string other = "fedcba9876543210fedcba9876543210fedcba98";
    struct needed_case {
        const char* name;
        bool compiled;
        bool managed_source;
        std::string built;
        std::string launcher;
        bool needed;
    };
    // A rebuild needs a compiled game, a managed source, a known commit of the game, a launcher
    // commit of at least 7 characters, and a difference between the two commits. The rows with 6
    // and 7 characters mark the limit. The comparison is exact: neither a shortened commit nor
    // capitals count as the same.
    const std::vector<needed_case> cases = {
        {"built from an older commit", true, true, other, commit, true},
        {"never built", false, true, other, commit, false},
        {"no managed source (or a source checkout)", true, false, other, commit, false},
        {"no commit in game_build.txt", true, true, "", commit, false},
        {"launcher commit of 6 characters", true, true, other, "012345", false},
        {"launcher commit of 7 characters", true, true, other, "0123456", true},
        {"launcher built without a commit", true, true, other, "", false},
        {"built from the launcher's commit", true, true, commit, commit, false},
        {"a prefix of the launcher's commit", true, true, commit.substr(0, 7), commit, true},
        {"same commit in capitals", true, true, "0123456789ABCDEF0123456789ABCDEF01234567", commit, true},
    };
    for (const needed_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The function gets everything it decides on as arguments, so these cases need no files
        // and no running build.
        EXPECT_EQ(rebuild_needed_in(c.compiled, c.managed_source, c.built, c.launcher), c.needed);
    }
}

TEST(RebuildNeeded, ManagedSourceBesideTheLauncher)
{
    struct source_case {
        const char* name;
        const wchar_t* launcher;            // below the scratch folder
        std::vector<const wchar_t*> files;  // below the scratch folder
        bool managed;
    };
    // Git keeps .git as a file in worktrees and submodules, so a file counts as well as a folder.
    // In the last case the launcher does have source\.git beside it, but the checkout around it
    // takes precedence and the source does not count as managed.
    const std::vector<source_case> cases = {
        {"source\\.git beside the launcher", L"app", {L"app\\source\\.git\\HEAD"}, true},
        {"source\\.git as a file", L"app", {L"app\\source\\.git"}, true},
        {"source without .git", L"app", {L"app\\source\\README"}, false},
        {"nothing", L"app", {}, false},
        {"a source checkout around the launcher",
         L"build",
         {L"build\\source\\.git\\HEAD", L".git\\HEAD", L"launcher\\main.cpp", L"tools\\scripts\\update.ps1"},
         false},
    };
    int index = 0;
    for (const source_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring folder = make_scratch_folder(L"managed-" + std::to_wstring(index++));
        const std::wstring launcher = path_join(folder, c.launcher);
        // Made explicitly, because the case without files would otherwise leave no launcher folder
        // at all and test something else.
        ASSERT_TRUE(create_directories(extended_length_path(launcher)));
        for (const wchar_t* file : c.files)
            ASSERT_TRUE(write_file_making_folders(path_join(folder, file), "x"));
        EXPECT_EQ(has_managed_source_in(launcher), c.managed);
    }
}
