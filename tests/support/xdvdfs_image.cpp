#include "xdvdfs_image.h"

#include <cstring>
#include <fstream>
#include <memory>

static constexpr uint64_t sector_size = 2048;

static void put_u16(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

static void put_u32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (uint8_t)(v >> (8 * i));
}

std::vector<uint8_t> encode_descriptor(uint32_t root_sector, uint32_t root_size)
{
    std::vector<uint8_t> sector(sector_size, 0);
    memcpy(sector.data(), "MICROSOFT*XBOX*MEDIA", 20);
    put_u32(sector.data() + 20, root_sector);
    put_u32(sector.data() + 24, root_size);
    return sector;
}

raw_entry file_entry(const std::string& name, uint32_t sector, uint32_t size, uint16_t left, uint16_t right)
{
    raw_entry e;
    e.name = name;
    e.sector = sector;
    e.size = size;
    e.left = left;
    e.right = right;
    return e;
}

raw_entry directory_entry(const std::string& name, uint32_t sector, uint32_t size, uint16_t left, uint16_t right)
{
    raw_entry e = file_entry(name, sector, size, left, right);
    e.attributes = image_attribute_directory;
    return e;
}

std::vector<uint8_t> encode_table(const std::vector<std::pair<uint32_t, raw_entry>>& entries, uint32_t table_size)
{
    std::vector<uint8_t> table(table_size, 0xFF);
    for (const auto& [offset, entry] : entries) {
        std::vector<uint8_t> bytes(14 + entry.name.size());
        put_u16(&bytes[0], entry.left);
        put_u16(&bytes[2], entry.right);
        put_u32(&bytes[4], entry.sector);
        put_u32(&bytes[8], entry.size);
        bytes[12] = entry.attributes;
        bytes[13] = (uint8_t)entry.name.size();
        memcpy(&bytes[14], entry.name.data(), entry.name.size());
        if (table.size() < offset + bytes.size())
            table.resize(offset + bytes.size(), 0xFF);  // callers may let a name run past the end
        memcpy(&table[offset], bytes.data(), bytes.size());
    }
    table.resize(table_size);
    return table;
}

bool write_descriptor(image_sink& sink, uint64_t partition_base, uint32_t root_sector, uint32_t root_size)
{
    const std::vector<uint8_t> descriptor = encode_descriptor(root_sector, root_size);
    return sink.write(partition_base + 0x10000, descriptor.data(), descriptor.size());
}

tree_item tree_file(const std::string& name, const std::string& content)
{
    tree_item item;
    item.name = name;
    item.content = content;
    return item;
}

tree_item tree_directory(const std::string& name, std::vector<tree_item> children)
{
    tree_item item;
    item.name = name;
    item.directory = true;
    item.children = std::move(children);
    return item;
}

// [SECTION] Layout

namespace {

struct laid_out_directory {
    const std::vector<tree_item>* items = nullptr;
    uint32_t sector = 0;
    uint32_t size = 0;
    std::vector<uint32_t> entry_offsets;  // per item, in item order
    std::vector<uint32_t> item_sectors;   // per item: its table or its data
};

uint64_t sectors_for(uint64_t bytes)
{
    return (bytes + sector_size - 1) / sector_size;
}

uint64_t item_size(const tree_item& item)
{
    if (!item.source_path.empty()) {
        std::ifstream in(item.source_path, std::ios::binary | std::ios::ate);
        return in ? (uint64_t)in.tellg() : 0;
    }
    return item.zero_size != 0 ? item.zero_size : item.content.size();
}

// Pre-order of the balanced tree over items [low, high): the root comes first.
void balanced_preorder(int low, int high, std::vector<int>& order)
{
    if (low >= high)
        return;
    const int middle = (low + high) / 2;
    order.push_back(middle);
    balanced_preorder(low, middle, order);
    balanced_preorder(middle + 1, high, order);
}

// Entries are packed in the tree's pre-order, so the root entry sits at offset
// 0; 4-byte aligned, never across a sector.
void place_entries(laid_out_directory& directory)
{
    std::vector<int> order;
    balanced_preorder(0, (int)directory.items->size(), order);
    directory.entry_offsets.assign(directory.items->size(), 0);
    uint32_t offset = 0;
    for (int index : order) {
        const uint32_t length = (uint32_t)(14 + (*directory.items)[index].name.size());
        if (offset / sector_size != (offset + length - 1) / sector_size)
            offset = (uint32_t)((offset / sector_size + 1) * sector_size);
        directory.entry_offsets[index] = offset;
        offset = (offset + length + 3) & ~3u;
    }
    directory.size = directory.items->empty() ? 0 : (uint32_t)(sectors_for(offset) * sector_size);
}

// Links the balanced tree over items [low, high); returns its root or -1.
int link_subtree(const laid_out_directory& directory, int low, int high, std::vector<raw_entry>& entries)
{
    if (low >= high)
        return -1;
    const int middle = (low + high) / 2;
    const int left = link_subtree(directory, low, middle, entries);
    const int right = link_subtree(directory, middle + 1, high, entries);
    entries[middle].left = left < 0 ? 0 : (uint16_t)(directory.entry_offsets[left] / 4);
    entries[middle].right = right < 0 ? 0 : (uint16_t)(directory.entry_offsets[right] / 4);
    return middle;
}

}  // namespace

tree_image_result write_tree_image(image_sink& sink, const std::vector<tree_item>& root, uint64_t partition_base)
{
    tree_image_result result;
    std::vector<laid_out_directory> directories;
    uint64_t next_sector = 33;  // right after the descriptor's sector 32

    // Tables first, breadth first, so every table's sector is known before
    // any entry pointing at it is encoded.
    directories.emplace_back();
    directories.back().items = &root;
    for (size_t i = 0; i < directories.size(); ++i) {
        place_entries(directories[i]);
        directories[i].sector = (uint32_t)next_sector;
        next_sector += sectors_for(directories[i].size);
        directories[i].item_sectors.assign(directories[i].items->size(), 0);
        for (const tree_item& item : *directories[i].items) {
            if (item.directory) {
                directories.emplace_back();
                directories.back().items = &item.children;
            }
        }
    }
    // Then the files' data, in the same order.
    size_t child_directory = 1;
    uint64_t image_end = partition_base + next_sector * sector_size;
    for (laid_out_directory& directory : directories) {
        for (size_t k = 0; k < directory.items->size(); ++k) {
            const tree_item& item = (*directory.items)[k];
            if (item.directory) {
                directory.item_sectors[k] = directories[child_directory++].sector;
                continue;
            }
            const uint64_t size = item_size(item);
            if (size > 0xFFFFFFFFu) {
                result.error = "a file in an image holds at most 4 GiB - 1: " + item.name;
                return result;
            }
            directory.item_sectors[k] = (uint32_t)next_sector;
            image_end = partition_base + next_sector * sector_size + size;
            next_sector += sectors_for(size);
        }
    }

    if (!write_descriptor(sink, partition_base, directories[0].sector, directories[0].size)) {
        result.error = "cannot write the descriptor";
        return result;
    }
    child_directory = 1;
    for (laid_out_directory& directory : directories) {
        const std::vector<tree_item>& items = *directory.items;
        std::vector<raw_entry> entries(items.size());
        for (size_t k = 0; k < items.size(); ++k) {
            entries[k].name = items[k].name;
            entries[k].sector = directory.item_sectors[k];
            if (items[k].directory) {
                entries[k].attributes = image_attribute_directory;
                entries[k].size = directories[child_directory++].size;
            } else {
                entries[k].size = (uint32_t)item_size(items[k]);
            }
        }
        link_subtree(directory, 0, (int)items.size(), entries);
        if (items.empty())
            continue;
        std::vector<std::pair<uint32_t, raw_entry>> placed;
        for (size_t k = 0; k < items.size(); ++k)
            placed.emplace_back(directory.entry_offsets[k], entries[k]);
        const std::vector<uint8_t> table = encode_table(placed, directory.size);
        if (!sink.write(partition_base + (uint64_t)directory.sector * sector_size, table.data(), table.size())) {
            result.error = "cannot write a table";
            return result;
        }
    }

    // File data.
    std::unique_ptr<char[]> buffer(new char[4 << 20]);
    for (laid_out_directory& directory : directories) {
        for (size_t k = 0; k < directory.items->size(); ++k) {
            const tree_item& item = (*directory.items)[k];
            if (item.directory)
                continue;
            const uint64_t at = partition_base + (uint64_t)directory.item_sectors[k] * sector_size;
            if (!item.source_path.empty()) {
                std::ifstream in(item.source_path, std::ios::binary);
                uint64_t done = 0;
                while (in) {
                    in.read(buffer.get(), 4 << 20);
                    const std::streamsize got = in.gcount();
                    if (got <= 0)
                        break;
                    if (!sink.write(at + done, buffer.get(), (size_t)got)) {
                        result.error = "cannot write " + item.name;
                        return result;
                    }
                    done += (uint64_t)got;
                }
            } else if (!item.content.empty() && !sink.write(at, item.content.data(), item.content.size())) {
                result.error = "cannot write " + item.name;
                return result;
            }
        }
    }
    if (!sink.set_size(image_end)) {
        result.error = "cannot set the image size";
        return result;
    }
    result.image_size = image_end;
    return result;
}
