// Reading and writing the manifest of the game files in a game folder.
//
// Any thread; no state. The manifest is written beside its place and renamed
// over it, so a reader finds the old one or the new one, never a part.
#pragma once

#include "install/game_manifest_rules.h"

#include <string>

// Writes the manifest into folder (the game folder, or the install's
// staging folder). False with error_text when it cannot be written.
[[nodiscard]] bool write_game_manifest(const std::wstring& folder, const GameManifest& manifest,
                                       std::string& error_text);

// What reading the manifest found.
enum class ManifestRead { Found, Missing, Damaged };

// Reads folder's manifest; error_text says why when it is not Found.
[[nodiscard]] ManifestRead read_game_manifest(const std::wstring& folder, GameManifest& manifest,
                                              std::string& error_text);

extern const char manifest_missing_text[];
