// Writes XDVDFS disc images for the extractor's tests and the benchmark.
//
// Three levels: raw pieces (descriptor, entries, tables) for hostile or
// truncated shapes, write_tree_image for well-formed images of a whole tree,
// and write_layered_image for images whose tables are shared between entries. Pure C++: the file behind an image is reached through image_sink, so
// the same code runs in the Windows tests and in the native packing tool.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct image_sink {
    // Writes bytes at an absolute offset of the image file.
    std::function<bool(uint64_t offset, const void* data, size_t length)> write;
    // Sets the image file's length; a longer file gains a sparse zero tail.
    std::function<bool(uint64_t size)> set_size;
};

// An image held wholly in memory, written through its sink; it grows as it is
// written. For seeds and benchmarks, whose images are small.
struct bytes_image {
    bytes_image();
    bytes_image(const bytes_image&) = delete;  // the sink points at this one
    bytes_image& operator=(const bytes_image&) = delete;
    void put(uint64_t offset, const std::vector<uint8_t>& data) { sink.write(offset, data.data(), data.size()); }
    std::vector<uint8_t> bytes;
    image_sink sink;
};

// [SECTION] Raw pieces

constexpr uint8_t image_attribute_normal = 0x80;
constexpr uint8_t image_attribute_directory = 0x10;

struct raw_entry {
    uint16_t left = 0;  // child offset in 4-byte units, 0 = none
    uint16_t right = 0;
    uint32_t sector = 0;
    uint32_t size = 0;
    uint8_t attributes = image_attribute_normal;
    std::string name;
};

// An entry of a file, or of a folder, with the offsets of its left and right
// children in 4-byte units (0 = none).
raw_entry file_entry(const std::string& name, uint32_t sector, uint32_t size, uint16_t left = 0, uint16_t right = 0);
raw_entry directory_entry(const std::string& name, uint32_t sector, uint32_t size, uint16_t left = 0,
                          uint16_t right = 0);

// A volume descriptor sector as real discs have it: the tag, the root table
// and a mastering time, zeros, and the tag again in the last 20 bytes.
std::vector<uint8_t> encode_descriptor(uint32_t root_sector, uint32_t root_size);

// A table of table_size bytes filled with 0xFF, with each entry at its byte offset.
std::vector<uint8_t> encode_table(const std::vector<std::pair<uint32_t, raw_entry>>& entries, uint32_t table_size);

// Writes the descriptor of a partition starting at partition_base.
bool write_descriptor(image_sink& sink, uint64_t partition_base, uint32_t root_sector, uint32_t root_size);

// [SECTION] Whole trees

struct tree_item {
    std::string name;
    bool directory = false;
    std::vector<tree_item> children;  // directories only
    std::string content;              // file bytes
    std::string source_path;          // or: file bytes read from this host file
    uint64_t zero_size = 0;           // or: this many zero bytes, never written (sparse)
};

tree_item tree_file(const std::string& name, const std::string& content);
tree_item tree_directory(const std::string& name, std::vector<tree_item> children);

struct tree_image_result {
    uint64_t image_size = 0;  // the file ends right after the last file's data
    std::string error;        // empty on success
};

// Lays the tree out in one partition: descriptor, then every table (each one a
// balanced binary tree of its entries), then the files' data, sector-aligned.
tree_image_result write_tree_image(image_sink& sink, const std::vector<tree_item>& root, uint64_t partition_base = 0);

// [SECTION] Shared tables

// One table of a layered image. Its directory entries all point at the next
// level's one table, so the walk lists that table once per directory above it.
struct layered_level {
    uint32_t directories = 0;  // entries named d0, d1, ... pointing at the next level's table
    uint32_t files = 0;        // entries named f0, f1, ..., all with the same data
    uint32_t name_length = 0;  // 0: names as short as their number; else every name padded with 'x' to this
    uint32_t table_size = 0;   // 0: just large enough; else this many bytes, padding after the entries
};

struct layered_shape {
    std::vector<layered_level> levels;  // levels[0] is the root table
    bool default_xex = false;           // the root table lists a default.xex first
    std::string file_data = "shared data";
};

// Lays the levels out in one partition at base 0: descriptor, every table in
// level order from sector 33, then the one data run all files share. Within a
// table the entries form a chain of right links in the order default.xex,
// directories, files. An image of a few KB can thus ask the walk for
// directories^levels entries.
tree_image_result write_layered_image(image_sink& sink, const layered_shape& shape);

// What the walk lists for a layered image: entries and the summed characters
// of their paths (each level's paths are the parent's path, a backslash and the name).
struct layered_counts {
    uint64_t entries = 0;
    uint64_t path_characters = 0;
    uint64_t table_bytes = 0;  // directory-table bytes read, each table rounded up to whole sectors
};
layered_counts count_layered_walk(const layered_shape& shape);

// Layered images of at most 1 MiB that make the walk list many entries, long
// paths or many table bytes from a few shared tables: the walk's budget tests,
// the fuzz seeds and the walk benchmark use the same shapes.
struct named_layered_shape {
    const char* name;
    layered_shape shape;
};
std::vector<named_layered_shape> walk_stress_shapes();
