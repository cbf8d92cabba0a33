/*
 * Builds XDVDFS disc images for tests and hands them to an image_sink as writes at byte offsets,
 * closed by one set_size. The encode functions turn values into descriptor and table bytes as
 * given, and two writers use them for whole volumes. write_tree_image gives each directory its own
 * table, linked as a balanced tree; write_layered_image stores one table per level and points
 * every directory of the level above at it, so a small image stands for a huge tree.
 * count_layered_walk computes what a full walk of such a shape reads and lists, without building
 * it. Both writers settle all sector numbers before their first write and stop at the first
 * failure, leaving what the sink already holds.
 */
#include "xdvdfs_image.h"

#include <cstring>
#include <fstream>
#include <memory>

static constexpr uint64_t sector_size = 2048;

// Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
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

// One 2048-byte sector: tag at 0, root table's sector at 20 and its size in bytes at 24, time at
// 28 to 35, tag again at 2028. The two root values are not checked against anything.
std::vector<uint8_t> encode_descriptor(uint32_t root_sector, uint32_t root_size)
{
    std::vector<uint8_t> sector(sector_size, 0);
    memcpy(sector.data(), "MICROSOFT*XBOX*MEDIA", 20);
    put_u32(sector.data() + 20, root_sector);
    put_u32(sector.data() + 24, root_size);
    // A mastering time, as FILETIME (2005-11-22 00:00 UTC), and the tag again
    // in the sector's last 20 bytes: what real discs carry, and what other
    // XDVDFS readers check before they call a volume sound.
    const uint64_t mastered = 127770912000000000ull;
    put_u32(sector.data() + 28, (uint32_t)mastered);
    put_u32(sector.data() + 32, (uint32_t)(mastered >> 32));
    memcpy(sector.data() + sector_size - 20, "MICROSOFT*XBOX*MEDIA", 20);
    return sector;
}

// Both callbacks capture this, so a copy of the sink still writes into this very object, which has
// to outlive it.
bytes_image::bytes_image()
{
    sink.write = [this](uint64_t offset, const void* data, size_t length) {
        // Writes may come in any order; a gap left before offset reads as zeros.
        if (bytes.size() < offset + length)
            bytes.resize(offset + length, 0);
        memcpy(bytes.data() + offset, data, length);
        return true;
    };
    // Cuts the image as well as extending it; added bytes are zeros.
    sink.set_size = [this](uint64_t size) {
        bytes.resize(size, 0);
        return true;
    };
}

// The links are taken in the unit stored on disc, 4-byte steps from the table's start, so an entry
// at offset 40 is linked as 10.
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

// Places each entry at the offset its caller chose, with no check for overlap or order: where two
// overlap, the later one in the list wins. The result has exactly table_size bytes.
std::vector<uint8_t> encode_table(const std::vector<std::pair<uint32_t, raw_entry>>& entries, uint32_t table_size)
{
    // Bytes that no entry covers stay 0xFF, which is the padding between entries and after the
    // last one.
    std::vector<uint8_t> table(table_size, 0xFF);
    for (const auto& [offset, entry] : entries) {
        std::vector<uint8_t> bytes(14 + entry.name.size());
        put_u16(&bytes[0], entry.left);
        put_u16(&bytes[2], entry.right);
        put_u32(&bytes[4], entry.sector);
        put_u32(&bytes[8], entry.size);
        bytes[12] = entry.attributes;
        // The name's length has a single byte, so names are limited to 255 bytes.
        bytes[13] = (uint8_t)entry.name.size();
        memcpy(&bytes[14], entry.name.data(), entry.name.size());
        if (table.size() < offset + bytes.size())
            table.resize(offset + bytes.size(), 0xFF);  // callers may let a name run past the end
        memcpy(&table[offset], bytes.data(), bytes.size());
    }
    // Drops whatever ran past the end, so such a name keeps its full length byte but loses its
    // last characters.
    table.resize(table_size);
    return table;
}

// 0x10000 is sector 32 of the partition. root_sector counts from partition_base too, so the same
// descriptor works at any base.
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

// Layout of one directory, filled in steps: place_entries sets size and entry_offsets, then
// write_tree_image sets sector and item_sectors. items points into the caller's tree, which must
// stay unchanged until the image is written. Sectors count from the partition's start.
struct laid_out_directory {
    const std::vector<tree_item>* items = nullptr;
    uint32_t sector = 0;
    uint32_t size = 0;
    std::vector<uint32_t> entry_offsets;  // per item, in item order
    std::vector<uint32_t> item_sectors;   // per item: its table or its data
};

// Rounds up: 0 bytes take 0 sectors, 2048 take 1, 2049 take 2.
uint64_t sectors_for(uint64_t bytes)
{
    return (bytes + sector_size - 1) / sector_size;
}

// A source file takes precedence over zero_size, and zero_size over content. The source is opened
// at its end, so the read position is its size; one that cannot be opened counts as 0 bytes.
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
    // For five items the order is 2, 1, 0, 4, 3. link_subtree must split in the same way, or the
    // entry it takes for the root would not be the one at offset 0. Nothing sorts the items, so
    // the tree keeps the order the caller gave.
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
        // Compares the sectors of the entry's first and last byte. A 24-byte entry at 2040 would
        // end at 2063, so it moves to 2048 and the next one starts at 2072; the 8 skipped bytes
        // become padding.
        if (offset / sector_size != (offset + length - 1) / sector_size)
            offset = (uint32_t)((offset / sector_size + 1) * sector_size);
        // Stored by item index rather than by place in the table, so that linking and encoding can
        // look it up directly.
        directory.entry_offsets[index] = offset;
        offset = (offset + length + 3) & ~3u;
    }
    // A table fills whole sectors; an empty directory has size 0 and takes none.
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
    // Links count 4-byte steps, so offset 2072 becomes 518. Zero can mean "no child" because only
    // the root sits at offset 0, and it is nobody's child.
    entries[middle].left = left < 0 ? 0 : (uint16_t)(directory.entry_offsets[left] / 4);
    entries[middle].right = right < 0 ? 0 : (uint16_t)(directory.entry_offsets[right] / 4);
    return middle;
}

}  // namespace

// Works in passes: place the tables, place the files, then write descriptor, tables and data.
// partition_base is added only to byte offsets given to the sink, never to a stored sector number.
tree_image_result write_tree_image(image_sink& sink, const std::vector<tree_item>& root, uint64_t partition_base)
{
    tree_image_result result;
    std::vector<laid_out_directory> directories;
    uint64_t next_sector = 33;  // right after the descriptor's sector 32

    // Tables first, breadth first, so every table's sector is known before
    // any entry pointing at it is encoded.
    directories.emplace_back();
    directories.back().items = &root;
    // The vector grows during this loop and may move its elements, so they are reached by index
    // and no reference to one is kept. The inner loop is unaffected, as it runs over the caller's
    // items.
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
    // Stands for an image without files; each file below moves it on.
    uint64_t image_end = partition_base + next_sector * sector_size;
    for (laid_out_directory& directory : directories) {
        for (size_t k = 0; k < directory.items->size(); ++k) {
            const tree_item& item = (*directory.items)[k];
            if (item.directory) {
                // Directories are met here in the order they were queued above, so a running
                // counter finds each one's layout. With A and B in the root and C in A, the queue
                // is root, A, B, C and the counter gives 1, 2, 3.
                directory.item_sectors[k] = directories[child_directory++].sector;
                continue;
            }
            const uint64_t size = item_size(item);
            // Sizes are stored in 32 bits. The check comes before the first write, so the sink is
            // still untouched on this error.
            if (size > 0xFFFFFFFFu) {
                result.error = "a file in an image holds at most 4 GiB - 1: " + item.name;
                return result;
            }
            directory.item_sectors[k] = (uint32_t)next_sector;
            // The end is not rounded up: a last file of 10 bytes at sector 34 ends a partition at
            // base 0 at 69,642. An empty file uses up no sector, so the next file gets the same
            // number.
            image_end = partition_base + next_sector * sector_size + size;
            next_sector += sectors_for(size);
        }
    }

    if (!write_descriptor(sink, partition_base, directories[0].sector, directories[0].size)) {
        result.error = "cannot write the descriptor";
        return result;
    }
    // The tables are walked in the same order again, so the counter starts over.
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
                // Measured again, so a source file must keep its size from the layout pass until
                // its data is copied.
                entries[k].size = (uint32_t)item_size(items[k]);
            }
        }
        // Must run before the entries are copied into placed, or the encoded table would lack the
        // links.
        link_subtree(directory, 0, (int)items.size(), entries);
        // With size 0 there is no table to write, and the sector such a directory was given
        // belongs to whatever follows it.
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
            // A file given only by zero_size is not written at all: its range is left as a hole
            // for the sink to read as zeros.
            if (!item.source_path.empty()) {
                std::ifstream in(item.source_path, std::ios::binary);
                uint64_t done = 0;
                while (in) {
                    // A short read ends the loop but still delivers its bytes: 5 MiB come as 4 and
                    // then 1.
                    in.read(buffer.get(), 4 << 20);
                    const std::streamsize got = in.gcount();
                    // Reached when the size is a multiple of the buffer: 8 MiB take two full reads
                    // and a third that gets nothing.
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
    // Needed even after all writes, since an unwritten file of zeros at the end would otherwise
    // leave the image too short.
    if (!sink.set_size(image_end)) {
        result.error = "cannot set the image size";
        return result;
    }
    result.image_size = image_end;
    return result;
}

// [SECTION] Shared tables

namespace {

std::string layered_name(char kind, uint32_t number, uint32_t name_length)
{
    // Pads but never shortens: kind f, number 7, length 5 gives "f7xxx", while d, 12, length 2
    // stays "d12". The padding is no digit, so different numbers keep different names.
    std::string name = kind + std::to_string(number);
    if (name_length > name.size())
        name.resize(name_length, 'x');
    return name;
}

// The entries of one level's table, in chain order.
std::vector<raw_entry> layered_entries(const layered_shape& shape, size_t level)
{
    // Used by both the writer and count_layered_walk, so the counts follow the very entries that
    // are written.
    const layered_level& l = shape.levels[level];
    std::vector<raw_entry> entries;
    if (level == 0 && shape.default_xex) {
        entries.emplace_back();
        entries.back().name = "default.xex";
    }
    for (uint32_t i = 0; i < l.directories; ++i) {
        entries.emplace_back();
        entries.back().name = layered_name('d', i, l.name_length);
        entries.back().attributes = image_attribute_directory;
    }
    for (uint32_t i = 0; i < l.files; ++i) {
        entries.emplace_back();
        entries.back().name = layered_name('f', i, l.name_length);
    }
    return entries;
}

// Stops at the largest value instead of wrapping, so an enormous walk cannot look like a small
// one. The test for zero also guards the division.
uint64_t saturating_multiply(uint64_t a, uint64_t b)
{
    if (a != 0 && b > UINT64_MAX / a)
        return UINT64_MAX;
    return a * b;
}

uint64_t saturating_add(uint64_t a, uint64_t b)
{
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

}  // namespace

// The image grows with the sum of the levels' tables, whereas the tree a reader sees grows with
// the product of their directories. The partition starts at offset 0.
tree_image_result write_layered_image(image_sink& sink, const layered_shape& shape)
{
    tree_image_result result;
    if (shape.levels.empty()) {
        result.error = "a layered image needs a root level";
        return result;
    }
    struct placed_table {
        std::vector<std::pair<uint32_t, raw_entry>> entries;
        uint32_t size = 0;
        uint32_t sector = 0;
    };
    std::vector<placed_table> tables(shape.levels.size());
    uint64_t next_sector = 33;
    for (size_t level = 0; level < shape.levels.size(); ++level) {
        placed_table& table = tables[level];
        uint32_t offset = 0;
        for (raw_entry& entry : layered_entries(shape, level)) {
            // A link reaches at most 65,535 * 4 = 262,140 bytes into the table. Only an entry's
            // start has to be within reach, not its end.
            if (offset > 0xFFFFu * 4) {
                result.error = "a table's entries run past what 16-bit links reach";
                return result;
            }
            table.entries.emplace_back(offset, std::move(entry));
            // The name is read from the stored entry because the loop's own was moved from.
            // count_layered_walk adds up entries by the same rule, so change both together.
            offset = (offset + 14 + (uint32_t)table.entries.back().second.name.size() + 3) & ~3u;
        }
        // A table_size of 0 means as large as the entries need; a larger one adds padding that a
        // reader still has to read.
        table.size = shape.levels[level].table_size != 0 ? shape.levels[level].table_size : offset;
        if (table.size < offset) {
            result.error = "a level's table_size is too small for its entries";
            return result;
        }
        table.sector = (uint32_t)next_sector;
        next_sector += sectors_for(table.size);
    }
    // Every file of every level shares this one extent, so the data is stored once.
    const uint32_t data_sector = (uint32_t)next_sector;
    for (size_t level = 0; level < tables.size(); ++level) {
        placed_table& table = tables[level];
        const bool has_next = level + 1 < tables.size();
        for (size_t k = 0; k < table.entries.size(); ++k) {
            raw_entry& entry = table.entries[k].second;
            // The entries form a chain along their right links, with no left links set here, so a
            // reader meets a tree as deep as the table is long.
            if (k + 1 < table.entries.size())
                entry.right = (uint16_t)(table.entries[k + 1].first / 4);
            // Needs all tables placed, since it points one level down. Directories of the last
            // level have nothing below them and become empty ones.
            if (entry.attributes == image_attribute_directory) {
                entry.sector = has_next ? tables[level + 1].sector : 0;
                entry.size = has_next ? tables[level + 1].size : 0;
            } else {
                entry.sector = data_sector;
                entry.size = (uint32_t)shape.file_data.size();
            }
        }
        if (table.size == 0)
            continue;
        const std::vector<uint8_t> bytes = encode_table(table.entries, table.size);
        if (!sink.write((uint64_t)table.sector * sector_size, bytes.data(), bytes.size())) {
            result.error = "cannot write a table";
            return result;
        }
    }
    if (!write_descriptor(sink, 0, tables[0].sector, tables[0].size)) {
        result.error = "cannot write the descriptor";
        return result;
    }
    const uint64_t data_at = (uint64_t)data_sector * sector_size;
    if (!shape.file_data.empty() && !sink.write(data_at, shape.file_data.data(), shape.file_data.size())) {
        result.error = "cannot write the files' data";
        return result;
    }
    result.image_size = data_at + shape.file_data.size();
    if (!sink.set_size(result.image_size)) {
        result.error = "cannot set the image size";
        return result;
    }
    return result;
}

// Goes level by level instead of path by path, so the cost depends on the shape's tables, not on
// the size of the tree. All sums saturate.
layered_counts count_layered_walk(const layered_shape& shape)
{
    layered_counts counts;
    uint64_t copies = 1;      // how often the walk reads this level's table
    uint64_t prefix_sum = 0;  // summed prefix lengths over those copies
    uint64_t table_end = 0;
    // A level without directories makes copies 0, and deeper levels are then never reached by a
    // walk.
    for (size_t level = 0; level < shape.levels.size() && copies != 0; ++level) {
        const std::vector<raw_entry> entries = layered_entries(shape, level);
        uint64_t directories = 0, directory_names = 0, all_names = 0;
        table_end = 0;
        for (const raw_entry& entry : entries) {
            all_names += entry.name.size();
            table_end = (table_end + 14 + entry.name.size() + 3) & ~3ull;
            if (entry.attributes == image_attribute_directory) {
                ++directories;
                directory_names += entry.name.size();
            }
        }
        const uint64_t size = shape.levels[level].table_size != 0 ? shape.levels[level].table_size : table_end;
        // Each visit counts as reading whole sectors, again for every directory that shares the
        // table.
        counts.table_bytes =
            saturating_add(counts.table_bytes, saturating_multiply(copies, sectors_for(size) * sector_size));
        // Below the root each path has one separator between its directory and its name. For 256
        // directories with 9-character names, prefix_sum is 2304 and prefixes 2560, or 10
        // characters for each copy.
        const uint64_t separator = level == 0 ? 0 : 1;
        const uint64_t prefixes = saturating_add(prefix_sum, saturating_multiply(copies, separator));
        counts.entries = saturating_add(counts.entries, saturating_multiply(copies, entries.size()));
        counts.path_characters =
            saturating_add(counts.path_characters, saturating_add(saturating_multiply(entries.size(), prefixes),
                                                                  saturating_multiply(copies, all_names)));
        // Each directory's path becomes a prefix for the next level: the prefixes repeat once per
        // directory, and the names once per copy. This has to come before copies is updated.
        prefix_sum =
            saturating_add(saturating_multiply(directories, prefixes), saturating_multiply(copies, directory_names));
        copies = saturating_multiply(copies, directories);
    }
    return counts;
}

std::vector<named_layered_shape> walk_stress_shapes()
{
    std::vector<named_layered_shape> shapes;
    // Every shape has default.xex in its root, which adds one entry and 11 path characters to its
    // totals.
    auto add = [&shapes](const char* name, std::vector<layered_level> levels) {
        layered_shape shape;
        shape.levels = std::move(levels);
        shape.default_xex = true;
        shapes.push_back({name, shape});
    };
    {
        // The copies double at each level up to 2^32 reads of the last table, which makes 2^34 - 1
        // entries from 33 small tables.
        std::vector<layered_level> levels(33);
        for (int i = 0; i < 32; ++i)
            levels[i].directories = 2;
        levels[32].files = 2;
        add("two directories per table, 32 shared levels", levels);
    }
    {
        // Each entry takes 272 bytes, so 800 stay within reach of the links. The walk would list
        // 800^4 files, about 4.1 * 10^11.
        std::vector<layered_level> levels(4);
        for (layered_level& level : levels) {
            level.directories = 800;
            level.name_length = 255;
        }
        levels[3].directories = 0;
        levels[3].files = 800;
        add("800 long names per table, 3 shared levels", levels);
    }
    {
        // Long prefixes times many entries.
        std::vector<layered_level> levels(32);
        // The copies stay at 800 down the chain while the prefix grows by 256 a level. Each of the
        // 640,000 file paths has 31 * 256 + 255 = 8191 characters.
        for (layered_level& level : levels) {
            level.directories = 1;
            level.name_length = 255;
        }
        levels[0].directories = 800;
        levels[31].directories = 0;
        levels[31].files = 800;
        add("800 long names above a 30-level chain above 800 files", levels);
    }
    {
        // The last table lists nothing, yet is read 12,000 * 10 = 120,000 times: many reads for
        // few entries.
        std::vector<layered_level> levels(3);
        levels[0].directories = 12000;
        levels[1].directories = 10;
        levels[2].table_size = 2048;  // padding only
        add("12000 directories sharing 10 that share a small table", levels);
    }
    {
        // Near both the entry and the table-byte limits: 65,451 small tables
        // read (134,162,432 bytes), 261,801 entries listed.
        std::vector<layered_level> levels(3);
        levels[0].directories = 5950;
        levels[1].directories = 10;
        levels[1].files = 33;
        levels[2].table_size = 2048;  // padding only
        add("5950 directories sharing 10 directories and 33 files", levels);
    }
    {
        // Only 401 entries, but 400 * 921,600 = 368,640,000 table bytes to read.
        std::vector<layered_level> levels(2);
        levels[0].directories = 400;
        levels[1].table_size = 900 * 1024;  // padding only
        add("400 directories sharing one 900 KiB table", levels);
    }
    {
        // Near the entry and table-byte limits with large tables: 261,146
        // entries from 133,636,096 table bytes.
        std::vector<layered_level> levels(2);
        levels[0].directories = 145;
        levels[1].files = 1800;
        levels[1].table_size = 900 * 1024;
        add("145 directories sharing 1800 files in a 900 KiB table", levels);
    }
    // At the budget's edges.
    {
        std::vector<layered_level> levels(2);
        levels[0].directories = 511;
        levels[1].files = 512;
        add("511 directories sharing 512 files", levels);  // 262,144 entries with default.xex
    }
    {
        // 4,194,304 path characters with default.xex: 11 + 9 * 909 + 256 * 73 * 224.
        std::vector<layered_level> levels(2);
        levels[0].directories = 256;
        levels[0].files = 653;
        levels[0].name_length = 9;
        levels[1].files = 73;
        levels[1].name_length = 214;
        add("256 directories sharing 73 files of 224-character paths", levels);
    }
    {
        // Both at once, for the most memory: 262,144 entries, 4,190,211 characters.
        std::vector<layered_level> levels(2);
        levels[0].directories = 511;
        levels[0].name_length = 8;
        levels[1].files = 512;
        levels[1].name_length = 7;
        add("511 directories sharing 512 files of 16-character paths", levels);
    }
    return shapes;
}
