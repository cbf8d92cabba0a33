// Where the launcher loads Windows' own libraries from: System32 alone.
//
// The launcher folder also holds what the game's build deploys and what
// players drop beside the game (graphics mods such as a d3d11.dll wrapper).
// The libraries that are not KnownDLLs (d3d11, D3DCOMPILER_47, VERSION, WINMM,
// dwmapi, WINHTTP, bcrypt) are delay-loaded (cmake/delayed_imports.cmake),
// so that none is loaded before this module has set where from. Main thread,
// first thing in the process, before any of them is called.
#pragma once

// Makes System32 the only folder LoadLibrary searches for a bare DLL name in
// this process (SetDefaultDllDirectories), loads the delay-loaded libraries
// from there, and turns one that cannot be loaded (or lacks a function) into
// a message box and exit code 1 at its first call instead of a crash. False
// when Windows refused the search limit.
bool load_system_libraries_from_system32_only();
