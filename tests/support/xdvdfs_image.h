// Writes XDVDFS disc images for the extractor's tests and the benchmark.
//
// Two levels: raw pieces (descriptor, entries, tables) for hostile or
// truncated shapes, and write_tree_image for well-formed images of a whole
// tree. Pure C++: the file behind an image is reached through image_sink, so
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

// [SECTION] Raw pieces

constexpr uint8_t image_attribute_normal = 0x80;
constexpr uint8_t image_attribute_directory = 0x10;

struct raw_entry {
    uint16_t left = 0;   // child offset in 4-byte units, 0 = none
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

// The 28 used bytes of a volume descriptor, followed by zeros up to one sector.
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
