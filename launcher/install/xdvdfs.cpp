#include "install/xdvdfs.h"

#include <algorithm>
#include <cstring>

// [SECTION] Volume
// [SECTION] Directory tables
// [SECTION] Names and space

// -----------------------------------------------------------------------------
// [SECTION] Volume
// -----------------------------------------------------------------------------

static const char xdvdfs_magic[20] = {'M', 'I', 'C', 'R', 'O', 'S', 'O', 'F', 'T', '*',
                                      'X', 'B', 'O', 'X', '*', 'M', 'E', 'D', 'I', 'A'};

static uint16_t read_u16(const uint8_t* p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

static uint32_t read_u32(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

bool find_xdvdfs_volume(ImageContext& image, uint32_t& root_sector, uint32_t& root_size, std::string& error_text)
{
    for (uint64_t base : xdvdfs_partition_bases) {
        if (image.image_size < base + xdvdfs_descriptor_offset + xdvdfs_descriptor_length)
            break;
        uint8_t descriptor[xdvdfs_descriptor_length];
        uint32_t transferred = 0;
        if (!image.read(base + xdvdfs_descriptor_offset, descriptor, (uint32_t)sizeof descriptor, &transferred))
            continue;
        if (transferred != sizeof descriptor || memcmp(descriptor, xdvdfs_magic, sizeof xdvdfs_magic) != 0)
            continue;
        image.partition_base = base;
        root_sector = read_u32(descriptor + 20);
        root_size = read_u32(descriptor + 24);
        return true;
    }
    error_text = "not an Xbox 360 disc image (no XDVDFS volume found)";
    return false;
}

// -----------------------------------------------------------------------------
// [SECTION] Directory tables
// -----------------------------------------------------------------------------

// Child links are 16-bit counts of 4-byte units, so no entry can start past
// this offset; only this much of a table is kept while its subtree is walked.
static constexpr uint64_t reachable_table_bytes = 0xFFFFull * 4 + 14 + 255;

// One walk's working state. A shared table is read once for every entry that
// points at it, so a table read must cost little: each depth keeps its buffer
// and marks for the next table at that depth, the entry stack is shared (a
// table's entries sit above its parent's), and the path being built is one
// string whose first prefix_length characters are the current table's prefix.
struct WalkState {
    struct DepthBuffers {
        std::vector<uint8_t> table;
        std::vector<bool> visited;  // indexed by offset / 4
    };
    const ImageContext& image;
    std::vector<image_file_entry>& files;
    std::vector<std::wstring>& directories;
    int first_depth;
    std::vector<DepthBuffers> depths;  // [depth - first_depth]
    std::vector<uint32_t> stack;
    std::wstring path;
    // Against the xdvdfs_max_* limits.
    uint64_t listed_entries = 0;
    uint64_t path_characters = 0;
    uint64_t table_bytes_read = 0;
    std::string* refused_name;  // or none
};

static bool walk_table(WalkState& walk, uint32_t sector, uint32_t size, size_t prefix_length, int depth,
                       std::string& error_text)
{
    if (depth >= xdvdfs_max_depth || size > xdvdfs_max_table_size) {
        error_text = "directory tree too deep or too large";
        return false;
    }
    if (size == 0)
        return true;

    const ImageContext& image = walk.image;
    const uint64_t rounded = (size + xdvdfs_sector_size - 1) / xdvdfs_sector_size * xdvdfs_sector_size;
    const uint64_t position = image.partition_base + (uint64_t)sector * xdvdfs_sector_size;
    // The read would come back short: fail before the buffer is allocated.
    if (position + rounded > image.image_size) {
        error_text = "cannot read a directory table";
        return false;
    }
    if (walk.table_bytes_read + rounded > xdvdfs_max_table_bytes_read) {
        error_text = "directory tree too deep or too large";
        return false;
    }
    walk.table_bytes_read += rounded;
    WalkState::DepthBuffers& buffers = walk.depths[depth - walk.first_depth];
    std::vector<uint8_t>& table = buffers.table;
    table.assign(rounded, 0);
    uint32_t transferred = 0;
    if (!image.read(position, table.data(), (uint32_t)rounded, &transferred) || transferred != rounded) {
        error_text = "cannot read a directory table";
        return false;
    }
    if (table.size() > reachable_table_bytes) {
        // Subdirectories recurse while this table is held; a loop of tables
        // would otherwise keep up to 33 tables of 64 MiB alive at once.
        table.resize(reachable_table_bytes);
        table.shrink_to_fit();
    }
    // Entries start below the size, so a small table has few marks to clear.
    std::vector<bool>& visited = buffers.visited;
    visited.assign(std::min<uint64_t>(size, reachable_table_bytes) / 4 + 1, false);

    std::vector<uint32_t>& stack = walk.stack;
    const size_t stack_base = stack.size();
    stack.push_back(0);
    while (stack.size() > stack_base) {
        const uint32_t offset = stack.back();
        stack.pop_back();
        if ((uint64_t)offset + 14 > size)
            continue;
        if (visited[offset / 4])
            continue;
        visited[offset / 4] = true;

        const uint8_t* entry = table.data() + offset;
        const uint16_t left = read_u16(entry + 0);
        const uint16_t right = read_u16(entry + 2);
        if (left == 0xFFFF && right == 0xFFFF)
            continue;  // padding
        const uint32_t start_sector = read_u32(entry + 4);
        const uint32_t entry_size = read_u32(entry + 8);
        const uint8_t attributes = entry[12];
        const uint8_t name_length = entry[13];
        if ((uint64_t)offset + 14 + name_length > size)
            continue;

        if (left != 0)
            stack.push_back((uint32_t)left * 4);
        if (right != 0)
            stack.push_back((uint32_t)right * 4);  // popped first: right before left

        const uint8_t* name = entry + 14;
        if (!is_safe_image_name(name, name_length)) {
            if (walk.refused_name != nullptr)
                walk.refused_name->assign((const char*)name, name_length);
            error_text = "unsafe file name in the image";
            return false;
        }
        const uint64_t path_length = prefix_length + (prefix_length == 0 ? 0 : 1) + name_length;
        if (walk.listed_entries == xdvdfs_max_listed_entries ||
            walk.path_characters + path_length > xdvdfs_max_path_characters) {
            error_text = "directory tree too deep or too large";
            return false;
        }
        walk.listed_entries += 1;
        walk.path_characters += path_length;
        // The name rule admits printable ASCII only, so each byte is one character.
        std::wstring& path = walk.path;
        path.resize(prefix_length);
        if (prefix_length != 0)
            path += L'\\';
        path.append(name, name + name_length);

        if (attributes & 0x10) {
            walk.directories.push_back(path);
            if (!walk_table(walk, start_sector, entry_size, path.size(), depth + 1, error_text))
                return false;
        } else {
            const uint64_t data_offset = image.partition_base + (uint64_t)start_sector * xdvdfs_sector_size;
            if (data_offset + entry_size > image.image_size) {
                error_text = "file outside the image (truncated ISO?)";
                return false;
            }
            walk.files.push_back(image_file_entry{path, data_offset, entry_size});
        }
    }
    return true;
}

bool walk_directory_table(const ImageContext& image, uint32_t sector, uint32_t size, const std::wstring& prefix,
                          std::vector<image_file_entry>& files, std::vector<std::wstring>& directories, int depth,
                          std::string& error_text, std::string* refused_name)
{
    WalkState walk{image, files, directories, depth, {}, {}, prefix, 0, 0, 0, refused_name};
    if (depth < xdvdfs_max_depth)
        walk.depths.resize((size_t)(xdvdfs_max_depth - depth));
    return walk_table(walk, sector, size, prefix.size(), depth, error_text);
}

// -----------------------------------------------------------------------------
// [SECTION] Names and space
// -----------------------------------------------------------------------------

bool is_safe_image_name(const uint8_t* name, size_t length)
{
    if (length == 0)
        return false;
    if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.'))
        return false;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = name[i];
        if (c < 0x20 || c >= 0x7F)
            return false;
        if (strchr("\\/:*?\"<>|", c) != nullptr)
            return false;
    }
    return true;
}

bool enough_free_space(uint64_t free_bytes, uint64_t total_bytes)
{
    return free_bytes >= total_bytes + 0x10000000ull;
}

std::string disk_space_error_text(uint64_t total_bytes)
{
    return "not enough disk space (" + std::to_string(total_bytes / 1048576) + " MB needed)";
}
