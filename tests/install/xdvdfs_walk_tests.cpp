// The volume probe, the directory walk and the name and space rules, over
// images held in memory.
#include "install/xdvdfs.h"
#include "xdvdfs_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

// A sparse image in memory: 64 KiB pages, zeros where nothing was written.
struct memory_image {
    static constexpr uint64_t page = 0x10000;
    // Keyed by page number, offset / page. A page is added on its first write and is then a full
    // 64 KiB long, so offsets hundreds of megabytes apart cost only the pages written.
    std::map<uint64_t, std::vector<uint8_t>> pages;
    // The image's end as the reader sees it, kept apart from the pages: a write only raises it,
    // while set_size puts it anywhere.
    uint64_t size = 0;
    std::vector<uint64_t> reads;  // offsets of every read, in order
    // Both functions set in the constructor hold this object's address, so the image has to stay
    // where it was built; a copy's sink would still write into the first object.
    image_sink sink;

    memory_image()
    {
        sink.write = [this](uint64_t offset, const void* data, size_t length) {
            const uint8_t* bytes = static_cast<const uint8_t*>(data);
            // One pass for each page touched. Three bytes written at 0xFFFF put one byte at the
            // end of page 0 and two at the start of page 1.
            for (size_t i = 0; i < length;) {
                std::vector<uint8_t>& p = pages[(offset + i) / page];
                // Fills a new page with zeros; a page that is already there has this length, so
                // its earlier bytes stay.
                p.resize(page, 0);
                const size_t at = (offset + i) % page;
                const size_t n = std::min<size_t>(length - i, page - at);
                memcpy(&p[at], bytes + i, n);
                i += n;
            }
            size = std::max<uint64_t>(size, offset + length);
            return true;
        };
        // Moves the end without touching a page. Growing adds zeros, and after shrinking the bytes
        // beyond the end are kept but no longer readable.
        sink.set_size = [this](uint64_t new_size) {
            size = new_size;
            return true;
        };
    }

    ImageContext context()
    {
        ImageContext image;
        // Taken once, here, while the read function below looks at the live size. Finish writing
        // and setting the size before asking for a context, or the two disagree.
        image.image_size = size;
        image.read = [this](uint64_t offset, void* buffer, uint32_t length, uint32_t* transferred) {
            // Noted before the range is looked at, so an attempt to read past the end shows up in
            // the list too.
            reads.push_back(offset);
            uint8_t* out = static_cast<uint8_t*>(buffer);
            // Testing the offset first keeps size - offset from wrapping round for a read that
            // starts past the end; such a read gets 0 bytes.
            const uint64_t available = offset >= size ? 0 : std::min<uint64_t>(length, size - offset);
            for (uint64_t i = 0; i < available;) {
                const uint64_t at = (offset + i) % page;
                const uint64_t n = std::min<uint64_t>(available - i, page - at);
                auto found = pages.find((offset + i) / page);
                // Looks the page up with find, because indexing the map would add an empty page
                // whose bytes could not be copied.
                if (found == pages.end())
                    memset(out + i, 0, n);
                else
                    memcpy(out + i, &found->second[at], n);
                i += n;
            }
            *transferred = (uint32_t)available;
            // A read cut short at the image's end still counts as a success; the caller learns of
            // it only from the transferred count.
            return true;
        };
        return image;
    }

    // Writes through the sink, so the bytes land as an image writer's would and the size grows to
    // cover them.
    void put(uint64_t offset, const std::vector<uint8_t>& bytes) { sink.write(offset, bytes.data(), bytes.size()); }
};

// What a walk gave back, as plain strings in walk order. After a failure the lists still hold what
// was found before it, and several tests compare that.
struct walk_result {
    bool ok = false;
    std::string error;
    std::vector<std::string> files;  // "path@offset+size"
    std::vector<std::string> directories;
    uint64_t path_characters = 0;  // summed over files and directories
};

// Cuts each wide character down to one char, which is right for ASCII text only.
std::string narrow_ascii(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Walks from the table at the given sector as the root: no path in front and depth 0. The sector
// and size go straight to the walk without a probe for the volume, so a test can put a bare table
// anywhere.
walk_result walk(memory_image& image, uint32_t sector, uint32_t size)
{
    walk_result result;
    ImageContext context = image.context();
    std::vector<image_file_entry> files;
    std::vector<std::wstring> directories;
    result.ok = walk_directory_table(context, sector, size, L"", files, directories, 0, result.error);
    for (const image_file_entry& f : files) {
        result.files.push_back(narrow_ascii(f.relative_path) + "@" + std::to_string(f.offset) + "+" +
                               std::to_string(f.size));
        // Counts the whole path with its separators: sub\inner adds 9. The path budget is checked
        // against this sum.
        result.path_characters += f.relative_path.size();
    }
    for (const std::wstring& d : directories) {
        result.directories.push_back(narrow_ascii(d));
        result.path_characters += d.size();
    }
    return result;
}

// Walks a layered image from its descriptor, as the extractor does.
walk_result walk_layered(const layered_shape& shape)
{
    memory_image image;
    // A failure here is only recorded, so the walk still runs and may report a second failure that
    // follows from the first.
    const tree_image_result written = write_layered_image(image.sink, shape);
    EXPECT_EQ(written.error, "");
    ImageContext context = image.context();
    uint32_t sector = 0, size = 0;
    walk_result result;
    // With no volume found, ok is still false and error holds the probe's text.
    if (!find_xdvdfs_volume(context, sector, size, result.error))
        return result;
    // The walk makes a fresh context, so the partition base set by the probe above is not carried
    // over. That suits an image whose volume begins at offset 0.
    return walk(image, sector, size);
}

layered_shape layered(std::vector<layered_level> levels)
{
    layered_shape shape;
    shape.levels = std::move(levels);
    return shape;
}

// One table at sector 40 of an image that ends at sector 100.
struct one_table_case {
    const char* name;
    // Each entry with its byte offset in the table. The links inside an entry count in units of 4
    // bytes, so a link of 8 leads to the entry at byte 32.
    std::vector<std::pair<uint32_t, raw_entry>> entries;
    // Used both to encode the table and as the length the walk is told, so a small value cuts the
    // table off in the middle of an entry.
    uint32_t table_size;
    std::vector<std::string> files;
    // Empty when the walk should succeed.
    std::string error;
};

}  // namespace

// Entries take name, sector, size, left link and right link; a link of 0 leads nowhere. An entry
// is listed first, then what its right link leads to, then its left. Offsets are sector * 2048, so
// sector 50 gives 102400.
TEST(XdvdfsWalk, OneTable)
{
    // The cases at the table's end rest on a 14-byte header before the name: "exact" at byte 32
    // ends at 32 + 14 + 5 = 51 and just fits a table of 51, while a header at 240 would end at
    // 254, past a table of 250. For files, sector 99 plus 2048 bytes ends at 204800, the image's
    // very end.
    const std::vector<one_table_case> cases = {
        // tree shapes
        {"single entry", {{0, file_entry("a", 50, 3)}}, 2048, {"a@102400+3"}, ""},
        {"right subtree before left",
         {{0, file_entry("root", 50, 1, 8, 16)}, {32, file_entry("left", 51, 1)}, {64, file_entry("right", 52, 1)}},
         2048,
         {"root@102400+1", "right@106496+1", "left@104448+1"},
         ""},
        {"subtrees in depth-first order",
         {{0, file_entry("r", 50, 1, 8, 16)},
          {32, file_entry("L", 51, 1, 0, 24)},
          {64, file_entry("R", 52, 1, 0, 0)},
          {96, file_entry("LR", 53, 1)}},
         2048,
         {"r@102400+1", "R@106496+1", "L@104448+1", "LR@108544+1"},
         ""},
        {"two links to one entry list it once",
         {{0, file_entry("r", 50, 1, 8, 8)}, {32, file_entry("shared", 51, 1)}},
         2048,
         {"r@102400+1", "shared@104448+1"},
         ""},
        {"a loop of links ends",
         {{0, file_entry("r", 50, 1, 0, 8)}, {32, file_entry("a", 51, 1, 0, 16)}, {64, file_entry("b", 52, 1, 8, 0)}},
         2048,
         {"r@102400+1", "a@104448+1", "b@106496+1"},
         ""},
        // skipped silently
        {"padding entry",
         {{0, file_entry("r", 50, 1, 0, 8)}, {32, file_entry("pad", 51, 1, 0xFFFF, 0xFFFF)}},
         2048,
         {"r@102400+1"},
         ""},
        {"child past the table's end", {{0, file_entry("r", 50, 1, 0, 100)}}, 256, {"r@102400+1"}, ""},
        {"header crossing the table's end",
         {{0, file_entry("r", 50, 1, 0, 60)}, {240, file_entry("x", 51, 1)}},
         250,
         {"r@102400+1"},
         ""},
        {"name running past the table's end",
         {{0, file_entry("r", 50, 1, 0, 8)}, {32, file_entry("longer-name", 51, 1)}},
         50,
         {"r@102400+1"},
         ""},
        {"name ending at the table's end",
         {{0, file_entry("r", 50, 1, 0, 8)}, {32, file_entry("exact", 51, 1)}},
         51,
         {"r@102400+1", "exact@104448+1"},
         ""},
        // names
        {"reserved device names and trailing dots are accepted",
         {{0, file_entry("CON", 50, 1, 0, 8)}, {32, file_entry("name. ", 51, 1, 0, 16)}, {64, file_entry(" x", 52, 1)}},
         2048,
         {"CON@102400+1", "name. @104448+1", " x@106496+1"},
         ""},
        {"dot dot", {{0, file_entry("..", 50, 1)}}, 2048, {}, "unsafe file name in the image"},
        {"question mark", {{0, file_entry("a?b", 50, 1)}}, 2048, {}, "unsafe file name in the image"},
        {"byte 0x80", {{0, file_entry("a\x80", 50, 1)}}, 2048, {}, "unsafe file name in the image"},
        {"unsafe name after good entries",
         {{0, file_entry("good", 50, 1, 0, 8)}, {32, file_entry("a/b", 51, 1)}},
         2048,
         {"good@102400+1"},
         "unsafe file name in the image"},
        // file extents
        {"file ending at the image's end", {{0, file_entry("a", 99, 2048)}}, 2048, {"a@202752+2048"}, ""},
        {"file ending one byte past it",
         {{0, file_entry("a", 99, 2049)}},
         2048,
         {},
         "file outside the image (truncated ISO?)"},
        {"huge sector number",
         {{0, file_entry("a", 0xFFFFFFFF, 1)}},
         2048,
         {},
         "file outside the image (truncated ISO?)"},
    };
    for (const one_table_case& c : cases) {
        SCOPED_TRACE(c.name);
        memory_image image;
        image.put(40 * 2048, encode_table(c.entries, c.table_size));
        // The table alone would end the image near sector 41, and the files at sector 50 and above
        // would then count as outside it.
        image.sink.set_size(100 * 2048);
        const walk_result result = walk(image, 40, c.table_size);
        EXPECT_EQ(result.ok, c.error.empty());
        EXPECT_EQ(result.error, c.error);
        // Compared for failing cases too: entries listed before the bad one stay in the list, and
        // the bad one is not added.
        EXPECT_EQ(result.files, c.files);
    }
}

// Accepts printable ASCII, from the space to the tilde, without the characters that separate paths
// or are special in Windows names. Device names such as CON pass, and of the names made of dots
// alone only one and two dots are refused.
TEST(XdvdfsWalk, NameRule)
{
    struct name_case {
        // A std::string and not a C string, because one case has a zero byte in the middle.
        std::string name;
        bool safe;
    };
    // The bytes 0x1f and 0x7f lie just outside the accepted range on either side. The explicit
    // length 3 keeps the zero byte and the b after it.
    const std::vector<name_case> cases = {
        {"default.xex", true}, {"CON", true},
        {"NUL.txt", true},     {"a b", true},
        {"...", true},         {".x", true},
        {"x.", true},          {"~!@#$%^&()_+=-[]{};',`", true},
        {"", false},           {".", false},
        {"..", false},         {"a\\b", false},
        {"a/b", false},        {"a:b", false},
        {"a*b", false},        {"a?b", false},
        {"a\"b", false},       {"a<b", false},
        {"a>b", false},        {"a|b", false},
        {"a\x1f", false},      {std::string("a\0b", 3), false},
        {"a\x7f", false},      {"\xc3\xa9", false},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The length is passed along, so a zero byte is judged like any other and does not end the
        // name.
        EXPECT_EQ(is_safe_image_name(reinterpret_cast<const uint8_t*>(c.name.data()), c.name.size()), c.safe);
    }
}

TEST(XdvdfsWalk, DirectoriesAndDepth)
{
    // root -> sub (empty table) and sub2 -> file
    {
        SCOPED_TRACE("empty directory and nested file");
        memory_image image;
        // The empty directory has sector 0 and size 0. Its right link, 8, leads to "sub" at byte
        // 32, so this also shows that the walk goes on after a directory without a table.
        image.put(40 * 2048,
                  encode_table({{0, directory_entry("empty", 0, 0, 0, 8)}, {32, directory_entry("sub", 41, 2048)}},
                               2048));
        image.put(41 * 2048, encode_table({{0, file_entry("inner", 60, 5)}}, 2048));
        image.sink.set_size(100 * 2048);
        const walk_result result = walk(image, 40, 2048);
        EXPECT_TRUE(result.ok) << result.error;
        // The empty directory is listed like any other, though nothing lies below it.
        EXPECT_EQ(result.directories, (std::vector<std::string>{"empty", "sub"}));
        EXPECT_EQ(result.files, (std::vector<std::string>{"sub\\inner@122880+5"}));
    }
    // A chain of nested directories: the root's table is depth 0, so 32 levels
    // below the root are walked and a 33rd fails.
    for (int levels : {32, 33}) {
        SCOPED_TRACE("levels " + std::to_string(levels));
        memory_image image;
        // The table at sector 40 + i names the one at 41 + i, so the last directory points at
        // sector 40 + levels, where the leaf's table goes.
        for (int i = 0; i < levels; ++i)
            image.put((40 + i) * 2048ull, encode_table({{0, directory_entry("d", 41 + i, 2048)}}, 2048));
        image.put((40 + levels) * 2048ull, encode_table({{0, file_entry("leaf", 10, 1)}}, 2048));
        // Covers the tables, the last at sector 73, so only the depth can stop the walk.
        image.sink.set_size(200 * 2048);
        const walk_result result = walk(image, 40, 2048);
        if (levels == 32) {
            EXPECT_TRUE(result.ok) << result.error;
            EXPECT_EQ(result.directories.size(), 32u);
            ASSERT_EQ(result.files.size(), 1u);
        } else {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error, "directory tree too deep or too large");
        }
    }
    {
        SCOPED_TRACE("a directory whose table is its parent's recurses until the depth limit");
        memory_image image;
        // The entry points at sector 40, the table it stands in. Nothing detects the cycle as
        // such; the depth limit ends it.
        image.put(40 * 2048, encode_table({{0, directory_entry("again", 40, 2048)}}, 2048));
        image.sink.set_size(100 * 2048);
        const walk_result result = walk(image, 40, 2048);
        EXPECT_EQ(result.error, "directory tree too deep or too large");
        // The tables at depths 0 to 32 each list "again" once, which makes 33; the one at depth 33
        // is refused.
        EXPECT_EQ(result.directories.size(), 33u);
    }
    {
        SCOPED_TRACE("a table past the image's end");
        memory_image image;
        // 99 * 2048 + 2049 is one byte more than the image's 204800.
        image.put(40 * 2048, encode_table({{0, directory_entry("sub", 99, 2049)}}, 2048));
        image.sink.set_size(100 * 2048);
        const walk_result result = walk(image, 40, 2048);
        EXPECT_EQ(result.error, "cannot read a directory table");
    }
    {
        SCOPED_TRACE("a table whose rounded-up length fits exactly");
        memory_image image;
        image.put(40 * 2048, encode_table({{0, directory_entry("sub", 99, 100)}}, 2048));
        image.put(99 * 2048, encode_table({{0, file_entry("f", 0, 0)}}, 100));
        // The 100-byte table would leave the image ending inside sector 99. Extending it to the
        // full sector lets the length rounded up to 2048 fit with nothing to spare.
        image.sink.set_size(100 * 2048);
        const walk_result result = walk(image, 40, 2048);
        EXPECT_TRUE(result.ok) << result.error;
        // A file of size 0 at sector 0 is accepted and listed.
        EXPECT_EQ(result.files, (std::vector<std::string>{"sub\\f@0+0"}));
    }
}

// The limit is 64 MiB, 0x4000000 bytes, and is inclusive: a table of just that size is walked and
// one byte more is refused.
TEST(XdvdfsWalk, TableSizeLimit)
{
    for (uint32_t size : {0x4000000u, 0x4000001u}) {
        SCOPED_TRACE(size);
        memory_image image;
        // Only the first sector holds entries; the rest reads as zeros.
        image.put(40 * 2048, encode_table({{0, file_entry("a", 50, 1)}}, 2048));
        // Leaves 4096 bytes more than the limit after sector 40. The larger table fits as well,
        // even rounded up to whole sectors, so its refusal can only come from the size limit.
        image.sink.set_size(40 * 2048 + 0x4001000ull);
        const walk_result result = walk(image, 40, size);
        if (size == 0x4000000u) {
            EXPECT_TRUE(result.ok) << result.error;
            EXPECT_EQ(result.files, (std::vector<std::string>{"a@102400+1"}));
        } else {
            EXPECT_EQ(result.error, "directory tree too deep or too large");
            // The size is judged before anything is read, so a refused table costs no read or
            // buffer.
            EXPECT_TRUE(image.reads.empty());
        }
    }
}

TEST(XdvdfsWalk, SharedTablesWithinTheBudget)
{
    // Every directory entry of a level points at the next level's one table:
    // the shared table is listed again below each of them, in walk order.
    layered_shape shape = layered({{2, 1, 0, 0}, {1, 2, 0, 0}, {0, 1, 0, 0}});
    shape.file_data = "abc";
    const walk_result result = walk_layered(shape);
    EXPECT_TRUE(result.ok) << result.error;
    // The descriptor takes sector 32 (0x10000 / 2048), the three tables 33 to 35 and the shared
    // file data 36.
    const std::string data = "@" + std::to_string(36 * 2048) + "+3";  // root, two tables, then the data
    EXPECT_EQ(result.directories, (std::vector<std::string>{"d0", "d0\\d0", "d1", "d1\\d0"}));
    EXPECT_EQ(result.files,
              (std::vector<std::string>{"d0\\d0\\f0" + data, "d0\\f0" + data, "d0\\f1" + data, "d1\\d0\\f0" + data,
                                        "d1\\f0" + data, "d1\\f1" + data, "f0" + data}));
}

TEST(XdvdfsWalk, BudgetOfSharedTables)
{
    // Images of at most 1 MiB shaped to multiply the walk: each one walks in
    // full while it stays within every limit and fails once it passes one.
    for (const named_layered_shape& c : walk_stress_shapes()) {
        SCOPED_TRACE(c.name);
        // The totals a full walk would reach, counting a shared table again for each path that
        // leads to it.
        const layered_counts expected = count_layered_walk(c.shape);
        // All three budgets have to hold; passing any one of them must make the walk fail.
        const bool within = expected.entries <= xdvdfs_max_listed_entries &&
                            expected.path_characters <= xdvdfs_max_path_characters &&
                            expected.table_bytes <= xdvdfs_max_table_bytes_read;
        memory_image image;
        // This image serves only to check that the shape can be written and stays within 1 MiB;
        // walk_layered writes its own.
        const tree_image_result written = write_layered_image(image.sink, c.shape);
        ASSERT_EQ(written.error, "");
        EXPECT_LE(written.image_size, 1u << 20);
        const walk_result result = walk_layered(c.shape);
        const uint64_t listed = result.files.size() + result.directories.size();
        if (within) {
            EXPECT_TRUE(result.ok) << result.error;
            EXPECT_EQ(listed, expected.entries);
            EXPECT_EQ(result.path_characters, expected.path_characters);
        } else {
            EXPECT_EQ(result.error, "directory tree too deep or too large");
            // Even a failed walk must stop before its lists pass a limit, so the limits bound the
            // memory it takes and not just its verdict.
            EXPECT_LE(listed, xdvdfs_max_listed_entries);
            EXPECT_LE(result.path_characters, xdvdfs_max_path_characters);
        }
    }
}

// Pairs of shapes around each limit: one that reaches it exactly and must walk, and one a single
// step larger that must fail. In each pair the other two totals stay below their limits, so the
// failure belongs to the limit being tried.
TEST(XdvdfsWalk, BudgetEdges)
{
    struct edge_case {
        const char* name;
        // Directories, files, name length and table bytes for each level; a 0 for either of the
        // last two leaves the choice to the writer.
        std::vector<layered_level> levels;  // the root also lists default.xex
        layered_counts asks;                // what the shape is built to ask for; 0 = not checked
        bool walks;
    };
    const uint64_t E = xdvdfs_max_listed_entries, P = xdvdfs_max_path_characters, B = xdvdfs_max_table_bytes_read;
    const uint32_t mib = 1 << 20;
    // The sums come to 262144 entries, 4194304 path characters and 128 MiB of tables. The leading
    // 1 and 11 are default.xex and its length, and 9 + 1 + 214 is a directory name, a separator
    // and a file name.
    const std::vector<edge_case> cases = {
        // entries: 1 + 511 + 511 * 512
        {"exactly the most entries", {{511, 0, 0, 0}, {0, 512, 0, 0}}, {E, 0, 0}, true},
        {"one entry more", {{511, 1, 0, 0}, {0, 512, 0, 0}}, {E + 1, 0, 0}, false},
        // path characters: 11 + 9 * (256 + 653) + 256 * 73 * (9 + 1 + 214)
        {"exactly the most path characters", {{256, 653, 9, 0}, {0, 73, 214, 0}}, {0, P, 0}, true},
        {"one 9-character path more", {{256, 654, 9, 0}, {0, 73, 214, 0}}, {0, P + 9, 0}, false},
        // table bytes: a 1 MiB root whose 127 directories share a 1 MiB table of padding
        {"exactly the most table bytes", {{127, 0, 0, mib}, {0, 0, 0, mib}}, {0, 0, B}, true},
        {"one sector of table more", {{127, 0, 0, mib + 2048}, {0, 0, 0, mib}}, {0, 0, B + 2048}, false},
    };
    for (const edge_case& c : cases) {
        SCOPED_TRACE(c.name);
        layered_shape shape = layered(c.levels);
        shape.default_xex = true;
        const layered_counts counts = count_layered_walk(shape);
        // Checks the shape against the limit before the walk. If a limit or the writer's layout
        // changes, this fails and shows that the case no longer sits on the edge.
        if (c.asks.entries != 0) {
            EXPECT_EQ(counts.entries, c.asks.entries);
        }
        if (c.asks.path_characters != 0) {
            EXPECT_EQ(counts.path_characters, c.asks.path_characters);
        }
        if (c.asks.table_bytes != 0) {
            EXPECT_EQ(counts.table_bytes, c.asks.table_bytes);
        }
        // Goes through the written image, so the walk's own counting is held against the totals
        // worked out from the shape.
        const walk_result result = walk_layered(shape);
        if (c.walks) {
            EXPECT_TRUE(result.ok) << result.error;
            EXPECT_EQ(result.files.size() + result.directories.size(), counts.entries);
            EXPECT_EQ(result.path_characters, counts.path_characters);
        } else {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error, "directory tree too deep or too large");
        }
    }
}

// The root table is sound and names a directory whose table does not fit in the image. The first
// case declares exactly the 64 MiB that the size limit allows, so it is the image's end that
// refuses it, as the error text shows.
TEST(XdvdfsWalk, TableOutsideTheImageIsNeverRead)
{
    struct outside_case {
        const char* name;
        uint32_t sector;
        uint32_t size;
    };
    // The image ends at sector 100.
    const std::vector<outside_case> cases = {
        {"64 MiB declared at the image's end", 99, 0x4000000},
        {"one byte past the end", 99, 2049},
        {"starting past the end", 100, 1},
        {"sector far past the end", 0xFFFFFFFF, 2048},
    };
    for (const outside_case& c : cases) {
        SCOPED_TRACE(c.name);
        memory_image image;
        // Only the directory's sector and size vary. The last case needs 64-bit arithmetic:
        // 0xFFFFFFFF * 2048 cut to 32 bits could land back inside a larger image.
        image.put(40 * 2048, encode_table({{0, directory_entry("sub", c.sector, c.size)}}, 2048));
        image.sink.set_size(100 * 2048);
        const walk_result result = walk(image, 40, 2048);
        EXPECT_EQ(result.error, "cannot read a directory table");
        EXPECT_EQ(image.reads, (std::vector<uint64_t>{40 * 2048}));  // the root table alone
    }
}

// The descriptor lies 0x10000 past a partition base, and a probe needs its first 28 bytes. An
// image of 65564 bytes is therefore the smallest that can hold one, and 65563 gives no read at
// all.
TEST(XdvdfsVolume, Probes)
{
    struct probe_case {
        const char* name;
        uint64_t magic_at;  // partition base holding the descriptor, or ~0 for none
        uint64_t image_size;
        bool found;
        // The exact reads in order. Probing stops at the first volume found, and a base whose 28
        // bytes would not fit in the image is passed over without a read.
        std::vector<uint64_t> reads;
    };
    const uint64_t none = ~0ull;
    const std::vector<probe_case> cases = {
        {"too small for any descriptor", none, 65563, false, {}},
        {"base 0", 0, 65564, true, {0x10000}},
        {"base 0x2080000", 0x2080000, 0x2090000 + 28, true, {0x10000, 0x2090000}},
        {"base 0xFD90000 by the third probe", 0xFD90000, 0xFDA0000 + 28, true, {0x10000, 0x2090000, 0xFDA0000}},
        {"base 0x18300000", 0x18300000, 0x18310000 + 28, true, {0x10000, 0x2090000, 0xFDA0000, 0x18310000}},
        {"too short for the third probe", none, 0xFDA0000 + 27, false, {0x10000, 0x2090000}},
        {"no magic anywhere", none, 0x20000000, false, {0x10000, 0x2090000, 0xFDA0000, 0x18310000}},
    };
    for (const probe_case& c : cases) {
        SCOPED_TRACE(c.name);
        memory_image image;
        if (c.magic_at != none)
            image.put(c.magic_at + 0x10000, encode_descriptor(123, 456));
        // Set directly and after the descriptor is written, since writing has already moved the
        // end; this puts it at the exact byte the case asks for.
        image.size = c.image_size;
        ImageContext context = image.context();
        uint32_t sector = 0, size = 0;
        std::string error;
        EXPECT_EQ(find_xdvdfs_volume(context, sector, size, error), c.found);
        EXPECT_EQ(image.reads, c.reads);
        if (c.found) {
            // The probe leaves the base it found in the context, beside the root table's sector
            // and size it hands back.
            EXPECT_EQ(context.partition_base, c.magic_at);
            EXPECT_EQ(sector, 123u);
            EXPECT_EQ(size, 456u);
        } else {
            EXPECT_EQ(error, "not an Xbox 360 disc image (no XDVDFS volume found)");
        }
    }
}

// The images the tests and the packing tool make carry what real discs do
// around the volume: the tag at the descriptor's start and again at its end,
// and a mastering time; the launcher reads them as it reads any volume.
TEST(XdvdfsVolume, MadeImagesCarryTheTagsOfRealDiscs)
{
    // One base at the image's start and one that the probe reaches only on its second try, after
    // finding no tag at 0x10000.
    for (const uint64_t base : {0ull, 0x2080000ull}) {
        SCOPED_TRACE(base);
        bytes_image made;
        ASSERT_EQ(write_tree_image(made.sink, {tree_file("default.xex", "xex")}, base).error, "");
        const uint8_t* descriptor = made.bytes.data() + base + 0x10000;
        ASSERT_GE(made.bytes.size(), base + 0x10000 + 2048);
        // The tag is 20 bytes with no terminating zero, so the length has to be given.
        EXPECT_EQ(std::string((const char*)descriptor, 20), "MICROSOFT*XBOX*MEDIA");
        EXPECT_EQ(std::string((const char*)descriptor + 2048 - 20, 20), "MICROSOFT*XBOX*MEDIA");
        uint64_t mastered = 0;
        // The mastering time follows the 20-byte tag and the root table's 4-byte sector and 4-byte
        // size, hence 28. Copying it out avoids reading a 64-bit value through a pointer that may
        // not be aligned.
        memcpy(&mastered, descriptor + 28, 8);
        EXPECT_NE(mastered, 0u);
        memory_image image;
        // Puts the finished bytes behind the same read function as the other tests, so the
        // launcher's own probe has to find the volume.
        image.put(0, made.bytes);
        image.size = made.bytes.size();
        ImageContext context = image.context();
        uint32_t sector = 0, size = 0;
        std::string error;
        EXPECT_TRUE(find_xdvdfs_volume(context, sector, size, error)) << error;
        EXPECT_EQ(context.partition_base, base);
    }
}

// The free space must cover the needed bytes plus a margin of 256 MiB, and exactly that much is
// enough.
TEST(XdvdfsSpace, Rule)
{
    const uint64_t margin = 0x10000000;
    EXPECT_TRUE(enough_free_space(1000 + margin, 1000));
    EXPECT_FALSE(enough_free_space(1000 + margin - 1, 1000));
    // The text counts in units of 1048576 bytes and drops the fraction: 3500000000 is 3337.86 of
    // them and shows as 3337.
    EXPECT_EQ(disk_space_error_text(3500000000ull), "not enough disk space (3337 MB needed)");
    // One byte short of a full unit shows as 0, so the number can read lower than what is really
    // needed.
    EXPECT_EQ(disk_space_error_text(1048575), "not enough disk space (0 MB needed)");
    // 5 TiB is 5 * 1048576 units; the byte count is far beyond 32 bits and must not be cut on the
    // way.
    EXPECT_EQ(disk_space_error_text(5ull << 40), "not enough disk space (5242880 MB needed)");
}
