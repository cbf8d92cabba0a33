// The file dialog that picks the disc image for the Install page.
//
// Main thread only: the dialog is modal on the interface thread. The current
// directory is the first place the game root is looked for, and Windows' open
// dialog moves it to the folder the file was picked in, so the directory is
// put back as it was however the dialog ends.
#pragma once

#include <string>
#include <windows.h>
#include <commdlg.h>

// The call that shows the dialog; a test stands in for the user with its own.
using OpenFileDialogFunction = BOOL(WINAPI*)(OPENFILENAMEW* dialog);

// Shows the dialog, owned by owner, in the current language; the chosen path,
// or empty when the user cancelled or the dialog failed.
[[nodiscard]] std::wstring choose_disc_image(HWND owner, OpenFileDialogFunction show_dialog = GetOpenFileNameW);
