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
//   Project Quillmar game files 1
//   digest<TAB>sha256 of 1 MiB pieces
//   image<TAB>C:\Games\torvane.iso
//   image size<TAB>2704373422
//   image fingerprint<TAB>64 hexadecimal digits
//   files<TAB>384
//   then one line per file: digest<TAB>size<TAB>relative path (backslashes)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The manifest's file name, inside the game folder. Its middle dot (U+00B7)
// is a byte above 0x7E in any narrow form, which the image name rule refuses,
// so no file of a disc image can take this name, in any letter case.
#define GAME_MANIFEST_NAME L"quillmar\u00B7manifest.txt"
constexpr const wchar_t game_manifest_name[] = GAME_MANIFEST_NAME;
// Where a manifest is written before it is renamed into place.
constexpr const wchar_t game_manifest_partial_name[] = GAME_MANIFEST_NAME L".partial";

// Beside a file being repaired: its new bytes until they are checked and
// moved into place. The same middle dot keeps it apart from every image name.
constexpr const wchar_t repair_aside_suffix[] = L"\u00B7repair";

constexpr uint64_t manifest_max_bytes = 64ull * 1024 * 1024;
constexpr uint64_t manifest_max_files = 0x40000;  // the walk's own limit on listed entries

struct manifest_file {
    std::string relative_path;  // below the game folder, backslashes, printable ASCII
    uint64_t size = 0;
    std::string digest;  // 64 upper-case hexadecimal digits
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
// count that differs, a digest that is not 64 upper-case hexadecimal digits,
// or a path that could leave the game folder.
[[nodiscard]] bool parse_manifest(const std::string& text, GameManifest& manifest, std::string& error_text);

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
