// The launcher's resource ids and its window class name, defined once for
// launcher.rc and the code that loads the resources or looks for the window.
// Plain defines for the resource compiler; the C++ part is hidden from it.
#pragma once

#define QUILLMAR_ICON_ID 101  // the icon group made from icon_small.svg
#define QUILLMAR_ART_ID 102   // RCDATA: the logo art as PNG

#ifndef RC_INVOKED
// The main window's class; a second launcher finds the first one by it.
constexpr wchar_t quillmar_window_class[] = L"ProjectQuillmar";
#endif
