// The interface language: English or Brazilian Portuguese, and the one way
// every text is written in both.
//
// use_portuguese and tr are callable from any thread at any time, also before
// the settings are loaded and in the command-line modes. language_choice is
// written by the main thread (settings load and save) and read by any thread.
// The settings set the choice; this module reads settings.ini itself only for
// the one raw read before the first load, and never calls into settings.
//
// Text pairs. Every text shown to the user is written where it is used, as an
// English and a Brazilian Portuguese literal side by side, and tr picks one at
// that moment, so a saved language change shows from the next text drawn on:
//
//     ImGui::TextUnformatted(tr("Install the game", "Instalar o jogo"));
//     MessageBoxW(nullptr, tr(L"Could not start Direct3D.", L"Não foi possível iniciar o Direct3D."),
//                 L"Project Quillmar", MB_ICONERROR);
//
// A text made of pieces (a prefix, a number, an English error text, a suffix)
// has each piece as a pair; the pieces are concatenated, never substituted
// into a translated template:
//
//     set_status(std::string(tr("Install failed: ", "Não foi possível instalar: ")) + error_text, true);
//
// Where a number is drawn through a format, each language has its own whole
// format literal in the pair, and any text argument is a pair of its own:
//
//     ImGui::Text(tr("... and %d more", "... e mais %d"), hidden_count);
//
// A text that is the same in both languages ("Volume", "PlayStation") is
// written once, without tr. Literals are UTF-8 for the interface and UTF-16
// for texts handed to Windows directly (message boxes, the file dialog).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// The [general] language setting as last loaded or saved (0 automatic,
// 1 Portuguese, 2 English); -1 until the settings file has been read.
extern std::atomic<int32_t> language_choice;

// True when texts are to be shown in Portuguese. Before any load or save it
// reads [general] language from settings.ini once, unclamped.
[[nodiscard]] bool use_portuguese();

// [general] language exactly as stored, unclamped; 0 when missing or when the
// file is not named by a full path. Any thread.
[[nodiscard]] int read_stored_language(const std::wstring& settings_file);

// Whether Windows is in Portuguese; read once per process, thread-safe.
[[nodiscard]] bool windows_language_portuguese();

// The literal of the current language.
const char* tr(const char* english, const char* portuguese);
const wchar_t* tr(const wchar_t* english, const wchar_t* portuguese);
