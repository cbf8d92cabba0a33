// Stands in for powershell.exe when the launcher starts a build: records its
// command line and working folder, waits while a test holds it, and exits
// with the code the test asks for.
//
//   QUILLMAR_POWERSHELL_RECORD  file that receives the start record
//   QUILLMAR_POWERSHELL_HOLD    name of an event to wait for (up to a minute)
//   QUILLMAR_POWERSHELL_EXIT    exit code, signed decimal (default 0)
#include "double_common.h"

int wmain()
{
    record_start(L"QUILLMAR_POWERSHELL_RECORD", "powershell");
    hold_while_asked(L"QUILLMAR_POWERSHELL_HOLD");
    return scripted_exit_code(L"QUILLMAR_POWERSHELL_EXIT");
}
