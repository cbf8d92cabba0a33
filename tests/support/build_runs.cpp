/*
 * Runs a rebuild against a scratch launcher folder: the constructor sets the environment the
 * double reads, start hands over to start_rebuild_in, and the end is seen by polling
 * poll_build_process.
 */
#include "build_runs.h"

#include "platform/folders.h"
#include "platform/path_rules.h"
#include "test_files.h"
#include "update/build_process.h"
#include "update/rebuild.h"

#include <windows.h>

held_build::held_build(const std::wstring& scratch_name)
{
    folder = make_scratch_folder(scratch_name);
    launcher = path_join(folder, L"launcher");
    temp = path_join(folder, L"temp");
    record = path_join(folder, L"powershell.txt");
    create_directories(extended_length_path(launcher));
    create_directories(extended_length_path(temp));
    environment.set(L"TMP", temp);
    environment.set(L"TEMP", temp);
    environment.set(L"QUILLMAR_POWERSHELL_RECORD", record);
    environment.set(L"QUILLMAR_POWERSHELL_HOLD", hold.name);
}

bool held_build::start(std::string& error_out)
{
    return start_rebuild_in(launcher, error_out);
}

void held_build::release()
{
    hold.release();
}

held_build::~held_build()
{
    // The hold must go first, or a held double would keep the wait running to its bound. Members
    // are destroyed after this body, so the environment stays in place while the build ends.
    hold.release();
    wait_until_no_build_runs();
}

bool wait_until_no_build_runs(unsigned long bound_ms)
{
    const ULONGLONG deadline = GetTickCount64() + bound_ms;
    while (poll_build_process() == JobState::Running) {
        if (GetTickCount64() > deadline)
            return false;
        Sleep(2);
    }
    return true;
}
