// A developer's source checkout for the update tests that run the real
// launcher: .git, the main source file and tools\scripts\update.ps1 in the
// checkout's root, the launcher copied into the folder build-auto below it,
// and the git double's answers for an origin/main newer than the launcher.
// The environment it sets points the git and powershell doubles at its
// answers and records for as long as it lives. Interface thread of a test.
#pragma once

#include "child_processes.h"

#include <string>

struct developer_checkout {
    // Lays the checkout out in root, an empty folder. check_updates is the
    // launcher's setting; auto_update is on and the language English.
    developer_checkout(const std::wstring& root, bool check_updates);

    std::wstring answers() const;            // the git double's answers
    std::wstring git_record() const;         // what git was asked
    std::wstring powershell_record() const;  // what PowerShell was asked
    std::wstring program() const;            // the launcher in build-auto

    std::wstring root, folder;  // the checkout, and build-auto in it
    bool ok = false;            // every file was laid out
    scoped_environment environment;
};
