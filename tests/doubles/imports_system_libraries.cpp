// A program that imports one function of each of Windows' libraries that the
// launcher delay-loads, the ordinary way (an import table entry, looked for
// in the program's folder first), and calls none of them: beside planted
// copies of planted_library.dll it shows that a plant under those names is
// loaded and recorded, so that the launcher's empty record means something.
#include <windows.h>
#include <bcrypt.h>
#include <d3d11.h>
#include <d3dcompiler.h>
#include <dwmapi.h>
#include <mmsystem.h>
#include <winhttp.h>
#include <winver.h>

int wmain()
{
    const void* volatile imported[] = {
        reinterpret_cast<const void*>(&D3D11CreateDevice),
        reinterpret_cast<const void*>(&D3DCompile),
        reinterpret_cast<const void*>(&GetFileVersionInfoSizeW),
        reinterpret_cast<const void*>(&timeGetTime),
        reinterpret_cast<const void*>(&DwmIsCompositionEnabled),
        reinterpret_cast<const void*>(&WinHttpCheckPlatform),
        reinterpret_cast<const void*>(&BCryptGetFipsAlgorithmMode),
    };
    return imported[0] != nullptr ? 0 : 1;
}
