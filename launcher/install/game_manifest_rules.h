// The manifest of the game files: what the install wrote into the game
// folder (every file's path, size and digest) and which disc image it came
// from (path, size and a fingerprint). Written by the install into the
// staging folder before the swap, so it always describes the folder it sits
// in; read by Verify and Repair.
//
// Pure rules (no Windows calls): the text format, its parser, the plan of the
// image fingerprint's samples and the check of a listed path. Any thread.
//
// Format, UTF-8, one record a line, fields split by one tab, lines ending in
// CR LF:
//   Project Quillmar game files 2
//   digest<TAB>blake3
//   image<TAB>C:\Games\torvane.iso
//   image size<TAB>2704373422
//   image fingerprint<TAB>64 upper-case hexadecimal digits (SHA-256)
//   files<TAB>384
//   then one line per file: digest<TAB>size<TAB>relative path (backslashes)
// A file's digest is the BLAKE3 of its bytes in 64 lower-case hexadecimal
// digits, exactly what the standard b3sum tool prints for the file. A path is
// listed once: paths are compared without letter case, as Windows does.
// Version 1 (SHA-256 of 1 MiB pieces) came from builds that were never
// released; such a manifest reads as none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The launcher's own files in a game folder carry a middle dot (U+00B7) in
// their names: Explorer shows it as it is, Windows allows it in a file name,
// and the image name rule refuses it (every byte from 0x7F up, so every
// character outside ASCII), so no file of a disc image can take such a name,
// in any letter case. It is in the narrow code pages of the West (1252, 850,
// 437), so the name also survives most file systems reached through one.
#define GAME_FILES_MARK L"\u00B7"
// The manifest's file name, inside the game folder: "quillmar·manifest.txt".
constexpr const wchar_t game_manifest_name[] = L"quillmar" GAME_FILES_MARK L"manifest.txt";
// Where a manifest is written before it is renamed into place.
constexpr const wchar_t game_manifest_partial_name[] = L"quillmar" GAME_FILES_MARK L"manifest.txt.partial";
// The last check's note, beside the manifest.
constexpr const wchar_t last_check_note_name[] = L"quillmar" GAME_FILES_MARK L"last-check.txt";

// Beside a file being repaired: its new bytes until they are checked and
// moved into place.
constexpr const wchar_t repair_aside_suffix[] = GAME_FILES_MARK L"repair";

// The same names as earlier launchers gave them, with the character DEL
// (0x7F, which Explorer draws as a box) in place of the dot: still read
// where the new ones are missing, and removed once the new ones are written.
#define EARLIER_GAME_FILES_MARK L"\x7F"
constexpr const wchar_t earlier_game_manifest_name[] = L"quillmar" EARLIER_GAME_FILES_MARK L"manifest.txt";
constexpr const wchar_t earlier_game_manifest_partial_name[] =
    L"quillmar" EARLIER_GAME_FILES_MARK L"manifest.txt.partial";
constexpr const wchar_t earlier_last_check_note_name[] = L"quillmar" EARLIER_GAME_FILES_MARK L"last-check.txt";
constexpr const wchar_t earlier_repair_aside_suffix[] = EARLIER_GAME_FILES_MARK L"repair";

constexpr uint64_t manifest_max_bytes = 64ull * 1024 * 1024;
constexpr uint64_t manifest_max_files = 0x40000;  // the walk's own limit on listed entries

struct manifest_file {
    std::string relative_path;  // below the game folder, backslashes, printable ASCII
    uint64_t size = 0;
    std::string digest;  // BLAKE3, 64 lower-case hexadecimal digits
};

struct GameManifest {
    std::string image_path;  // UTF-8, as the player chose it
    uint64_t image_size = 0;
    std::string image_fingerprint;  // 64 upper-case hexadecimal digits
    std::vector<manifest_file> files;
};

[[nodiscard]] std::string format_manifest(const GameManifest& manifest);

// False with error_text ("the manifest of the game files is damaged") when
// the text is not a whole manifest: a wrong first line, a missing field, a
// count that differs, a digest that is not 64 lower-case hexadecimal digits,
// a path that could leave the game folder, or a path listed twice.
[[nodiscard]] bool parse_manifest(const std::string& text, GameManifest& manifest, std::string& error_text);

// Whether the text is a manifest of the earlier format (its first line says
// version 1), which is read as no manifest.
[[nodiscard]] bool is_earlier_manifest_format(const std::string& text);

// The key under which Windows finds a path: ASCII letters in upper case.
[[nodiscard]] std::string path_key(const std::string& relative_path);

// Of paths in the order they were written, the index of the last one written
// to each place (paths compared as path_key does), in that order: what a
// folder holds after an image listing a path twice was extracted.
[[nodiscard]] std::vector<size_t> last_written_per_path(const std::vector<std::string>& paths);

// A relative path is safe when every backslash-separated component passes
// the image name rule: never empty, ".", ".." or a drive, so it stays below
// the folder it is joined to.
[[nodiscard]] bool is_safe_relative_path(const std::string& relative_path);

// The fingerprint reads fingerprint_sample_count samples of
// fingerprint_sample_size bytes (about 1 MiB in all), cut short at the end
// of the image: the volume descriptor's sector, then evenly spread over the
// whole file from its first byte to its last.
constexpr uint32_t fingerprint_sample_size = 64 * 1024;
constexpr uint32_t fingerprint_sample_count = 17;
[[nodiscard]] std::vector<uint64_t> fingerprint_sample_offsets(uint64_t image_size, uint64_t partition_base);

extern const char manifest_damaged_text[];
