#include "screens/image_dialog.h"

#include "platform/folders.h"
#include "platform/localization.h"

// The filters are lists of zero-terminated pairs ending with a second zero.
static const wchar_t english_filter[] = L"Xbox 360 disc image (*.iso)\0*.iso\0All files\0*.*\0";
static const wchar_t portuguese_filter[] = L"Imagem de disco do Xbox 360 (*.iso)\0*.iso\0Todos os arquivos\0*.*\0";

std::wstring choose_disc_image(HWND owner, OpenFileDialogFunction show_dialog)
{
    wchar_t file[260] = {};
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = tr(english_filter, portuguese_filter);
    dialog.lpstrFile = file;
    dialog.nMaxFile = 260;
    dialog.lpstrTitle = tr(L"Select your Torvane: Arena Duelists (Xbox 360) ISO",
                           L"Selecione a ISO de Torvane: Arena Duelists (Xbox 360)");
    // OFN_NOCHANGEDIR does not keep GetOpenFileNameW from moving the
    // directory, so it is put back by hand below.
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    const std::wstring directory_before = current_directory();
    const BOOL chosen = show_dialog(&dialog);
    if (!directory_before.empty())
        SetCurrentDirectoryW(directory_before.c_str());
    if (!chosen)
        return std::wstring();
    file[259] = L'\0';
    return file;
}
