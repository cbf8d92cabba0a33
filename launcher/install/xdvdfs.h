// XDVDFS reading: finding the volume of an Xbox 360 disc image and walking its
// directory tables into a file list and a directory list.
//
// Pure logic over a positional read callback: no Windows calls, so the walk can
// be compiled and exercised anywhere. Called on whichever thread extracts;
// keeps no state between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr uint64_t xdvdfs_sector_size = 2048;
constexpr uint64_t xdvdfs_descriptor_offset = 0x10000;  // sector 32 of the partition
constexpr uint64_t xdvdfs_descriptor_length = 28;       // magic, root sector, root size
constexpr uint64_t xdvdfs_max_table_size = 0x4000000;   // 64 MiB
constexpr int xdvdfs_max_depth = 33;
constexpr uint64_t xdvdfs_partition_bases[4] = {0, 0x2080000, 0xFD90000, 0x18300000};

// What one walk may do in all. A real disc lists a few thousand entries with
// paths of tens of characters from a few MB of tables; directory entries that
// share a table multiply the walk, and these stop it with the too-large text
// while its lists stay well below 64 MiB.
constexpr uint64_t xdvdfs_max_listed_entries = 0x40000;      // 262,144 files and directories
constexpr uint64_t xdvdfs_max_path_characters = 0x400000;    // 4,194,304, summed over every listed path
constexpr uint64_t xdvdfs_max_table_bytes_read = 0x8000000;  // 128 MiB of tables, each rounded to sectors

// Reads length bytes at an absolute offset of the image file; sets transferred
// to the bytes read. False when the read failed.
using ImageReadFunction = std::function<bool(uint64_t offset, void* buffer, uint32_t length, uint32_t* transferred)>;

struct ImageContext {
    ImageReadFunction read;
    uint64_t image_size = 0;
    uint64_t partition_base = 0;
};

struct image_file_entry {
    std::wstring relative_path;  // below the image root, joined with backslashes
    uint64_t offset = 0;         // absolute byte offset of the data in the image file
    uint64_t size = 0;
};

// Probes the four partition bases in order; on success sets partition_base and
// the root table's sector and size.
[[nodiscard]] bool find_xdvdfs_volume(ImageContext& image, uint32_t& root_sector, uint32_t& root_size,
                                      std::string& error_text);

// Lists one directory table and every table below it, appending in walk order:
// an entry, then its right subtree, then its left subtree; a directory's
// contents follow its own entry. The tables below share one budget with this
// one: past any of the three limits above the walk fails. A name refused by
// the name rule is copied, as its raw bytes, into refused_name when given.
[[nodiscard]] bool walk_directory_table(const ImageContext& image, uint32_t sector, uint32_t size,
                                        const std::wstring& prefix, std::vector<image_file_entry>& files,
                                        std::vector<std::wstring>& directories, int depth, std::string& error_text,
                                        std::string* refused_name = nullptr);

// Unsafe: empty, "." or "..", a byte below 0x20 or from 0x7F up, or one of \/:*?"<>|.
[[nodiscard]] bool is_safe_image_name(const uint8_t* name, size_t length);

// The free-space rule: enough when free >= total + 256 MiB.
[[nodiscard]] bool enough_free_space(uint64_t free_bytes, uint64_t total_bytes);

// "not enough disk space (N MB needed)" with N = total / 1 MiB, rounded down.
[[nodiscard]] std::string disk_space_error_text(uint64_t total_bytes);
