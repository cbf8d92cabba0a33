// The mark of a launcher window that is closing, as another process reads it:
// a window property, apart from the window's drawing (Direct3D, the library),
// so that a program that only looks at launcher windows links none of that.
#include "host/window.h"

const wchar_t window_closing_property[] = L"ProjectQuillmarClosing";

bool window_is_closing(HWND window)
{
    return GetPropW(window, window_closing_property) != nullptr;
}
