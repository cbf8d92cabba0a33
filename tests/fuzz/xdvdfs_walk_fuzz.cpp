// Fuzz target: the XDVDFS volume probe and directory walk over a whole image
// of at most 1 MiB, read through the walk's callback as the extractor reads a
// file; and a round trip through the tests' image packer.
//
// Per input it asserts what the walk promises any image of that size: the
// bytes it reads stay within its table budget (plus the volume probe's
// descriptors), so its work is bounded whatever the machine's load; a generous
// CPU bound remains only to catch a hang. The heap it holds at once stays
// within 64 MiB (counted by the
// sanitizer's allocation hooks at every allocation, the lists included), it
// fails only with one of its own texts, and every path it lists is made of
// names that the name rule admits, below directories it listed before.
//
// The same input is also read as a recipe for a tree (counts, names of the
// characters the name rule admits, file sizes and bytes, directories down to
// the 32nd level), which the packer writes into an image of at most 1 MiB.
// Walked, that image gives back exactly the tree: every directory and file
// path in walk order (an entry, then its right subtree, then its left one,
// over the balanced tree the packer makes of each directory's entries, and a
// directory's contents right after its own entry), and each file's bytes.
#include "install/xdvdfs.h"
#include "xdvdfs_image.h"

#ifndef QUILLMAR_FUZZ_COVERAGE
#include <sanitizer/allocator_interface.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// [SECTION] Heap held by the walk

static constexpr size_t heap_limit = 64u << 20;
// Only a hang catcher: the walk's work is bounded by the bytes it reads.
static constexpr double cpu_limit_seconds = 30.0;
// Every table read is counted against the walk's budget; the probe reads one
// descriptor at each of the four partition bases besides.
static constexpr uint64_t read_limit_bytes = xdvdfs_max_table_bytes_read + 4 * xdvdfs_sector_size;

// The hooks run for every allocation of the process; only the fuzzing thread
// counts, and only while it walks.
static thread_local bool counting = false;
static size_t live_bytes = 0;
static size_t peak_bytes = 0;

[[noreturn]] static void fail(const char* what, const std::string& detail);

// The coverage build has no sanitizer allocator, and so no heap figures.
#ifndef QUILLMAR_FUZZ_COVERAGE
static void on_allocate(const volatile void*, size_t size)
{
    if (!counting)
        return;
    live_bytes += size;
    peak_bytes = std::max(peak_bytes, live_bytes);
    // A walk that runs away is stopped here rather than by the memory limit.
    if (peak_bytes > heap_limit) {
        counting = false;
        fail("the walk holds too much heap", std::to_string(peak_bytes) + " bytes at once");
    }
}

static void on_free(const volatile void* pointer)
{
    if (!counting || pointer == nullptr)
        return;
    // Still allocated while the hook runs, so its size can be asked.
    const size_t size = __sanitizer_get_allocated_size(const_cast<const void*>(pointer));
    live_bytes -= std::min(live_bytes, size);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (__sanitizer_install_malloc_and_free_hooks(on_allocate, on_free) == 0) {
        fprintf(stderr, "xdvdfs walk: the allocation hooks cannot be installed\n");
        abort();
    }
    return 0;
}
#endif

static double thread_cpu_seconds()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

[[noreturn]] static void fail(const char* what, const std::string& detail)
{
    fprintf(stderr, "xdvdfs walk: %s: %s\n", what, detail.c_str());
    abort();
}

// [SECTION] Paths

// The name rule, written out again from its statement rather than called.
static bool admitted_name(const std::wstring& path, size_t begin, size_t end)
{
    const size_t length = end - begin;
    if (length == 0 || (length == 1 && path[begin] == L'.') ||
        (length == 2 && path[begin] == L'.' && path[begin + 1] == L'.'))
        return false;
    for (size_t i = begin; i < end; ++i) {
        const wchar_t c = path[i];
        if (c < 0x20 || c > 0x7E)
            return false;
        if (c == L'/' || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' || c == L'>' || c == L'|')
            return false;
    }
    return true;
}

static std::string printable(const std::wstring& path)
{
    std::string text;
    for (wchar_t c : path.substr(0, 200))
        text += (c >= 0x20 && c <= 0x7E) ? (char)c : '?';
    return text;
}

// Checks every name of the path and its depth (32 levels below the root at
// most); returns the length of its parent's path (0: in the root).
static size_t check_path(const std::wstring& path)
{
    size_t begin = 0;
    size_t parent = 0;
    int separators = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != L'\\')
            continue;
        if (!admitted_name(path, begin, i))
            fail("a listed path holds a name the rule refuses", printable(path));
        if (i < path.size()) {
            parent = i;
            ++separators;
        }
        begin = i + 1;
    }
    if (separators > 32)
        fail("a listed path lies deeper than 32 levels below the root", printable(path));
    return parent;
}

// [SECTION] One image

struct Walked {
    bool ok = false;
    std::string error;
    std::vector<image_file_entry> files;
    std::vector<std::wstring> directories;
};

// Probes and walks an image held in memory, checking every promise above.
static Walked walk_image(const uint8_t* data, size_t size)
{
    const double start = thread_cpu_seconds();
    uint64_t bytes_requested = 0;
    ImageContext image;
    image.image_size = size;
    image.read = [data, size, start, &bytes_requested](uint64_t offset, void* buffer, uint32_t length,
                                                       uint32_t* transferred) {
        // A walk that runs away reads tables all the time: stop it here.
        bytes_requested += length;
        if (bytes_requested > read_limit_bytes) {
            counting = false;
            fail("the walk reads more than its budget", std::to_string(bytes_requested) + " bytes requested");
        }
        if (thread_cpu_seconds() - start >= cpu_limit_seconds) {
            counting = false;
            fail("the walk runs too long", "past " + std::to_string(cpu_limit_seconds) + " s of CPU");
        }
        const uint64_t available = offset >= size ? 0 : std::min<uint64_t>(length, size - offset);
        if (available != 0)
            memcpy(buffer, data + offset, (size_t)available);
        *transferred = (uint32_t)available;
        return true;
    };

    Walked walked;
    std::vector<image_file_entry>& files = walked.files;
    std::vector<std::wstring>& directories = walked.directories;
    live_bytes = 0;
    peak_bytes = 0;
    counting = true;
    {
        uint32_t root_sector = 0, root_size = 0;
        walked.ok = find_xdvdfs_volume(image, root_sector, root_size, walked.error) &&
                    walk_directory_table(image, root_sector, root_size, L"", files, directories, 0, walked.error);
    }
    counting = false;
    const double cpu = thread_cpu_seconds() - start;

    // Set to print each input's figures, for runs over a corpus.
    static const bool report = getenv("QUILLMAR_FUZZ_WALK_REPORT") != nullptr;
    if (report)
        fprintf(stderr,
                "walk: %zu bytes, %.1f ms of CPU, %.2f MiB of tables read, %.2f MiB of heap at most, %zu files, "
                "%zu directories: %s\n",
                size, cpu * 1000.0, (double)bytes_requested / 1048576.0, (double)peak_bytes / 1048576.0, files.size(),
                directories.size(), walked.ok ? "walked" : walked.error.c_str());

    if (cpu >= cpu_limit_seconds)
        fail("the walk ran too long",
             std::to_string(cpu) + " s of CPU for an image of " + std::to_string(size) + " bytes");
    if (peak_bytes > heap_limit)
        fail("the walk held too much heap",
             std::to_string(peak_bytes) + " bytes at once for an image of " + std::to_string(size) + " bytes");

    static const std::set<std::string> walk_texts = {"not an Xbox 360 disc image (no XDVDFS volume found)",
                                                     "directory tree too deep or too large",
                                                     "cannot read a directory table", "unsafe file name in the image",
                                                     "file outside the image (truncated ISO?)"};
    if (!walked.ok && walk_texts.count(walked.error) == 0)
        fail("the walk failed with a text of no known kind", walked.error);

    if (files.size() + directories.size() > xdvdfs_max_listed_entries)
        fail("more entries listed than the walk may list", std::to_string(files.size() + directories.size()));
    uint64_t path_characters = 0;
    std::unordered_set<std::wstring_view> listed_directories;
    for (const std::wstring& directory : directories) {
        const size_t parent = check_path(directory);
        if (parent != 0 && listed_directories.count(std::wstring_view(directory).substr(0, parent)) == 0)
            fail("a directory is listed before its parent", printable(directory));
        listed_directories.insert(directory);
        path_characters += directory.size();
    }
    for (const image_file_entry& file : files) {
        const size_t parent = check_path(file.relative_path);
        if (parent != 0 && listed_directories.count(std::wstring_view(file.relative_path).substr(0, parent)) == 0)
            fail("a file is listed below a directory that was not", printable(file.relative_path));
        if (file.offset % xdvdfs_sector_size != 0 || file.offset + file.size > size)
            fail("a listed file's data lies outside the image", printable(file.relative_path));
        path_characters += file.relative_path.size();
    }
    if (path_characters > xdvdfs_max_path_characters)
        fail("the listed paths hold more characters than the walk may list", std::to_string(path_characters));
    return walked;
}

// [SECTION] Round trip through the packer

// The bytes the name rule admits.
static const std::string& name_characters()
{
    static const std::string characters = [] {
        std::string admitted;
        for (int c = 0x20; c < 0x7F; ++c)
            if (strchr("\\/:*?\"<>|", c) == nullptr)
                admitted += (char)c;
        return admitted;
    }();
    return characters;
}

struct Recipe {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    size_t entries_left = 96;        // entries in all
    size_t bytes_left = 256u << 10;  // file bytes in all
    uint8_t next() { return at < size ? data[at++] : 0; }
};

// One directory's items as the recipe says, its table at table_depth.
static std::vector<tree_item> recipe_items(Recipe& recipe, int table_depth)
{
    std::vector<tree_item> items;
    const int count = recipe.next() % 7;
    for (int i = 0; i < count && recipe.entries_left > 0 && recipe.at < recipe.size; ++i) {
        --recipe.entries_left;
        const uint8_t kind = recipe.next();
        tree_item item;
        const size_t length = (kind & 0x80) ? 1 + recipe.next() : 1 + kind % 12;  // up to 256: one past the rule
        for (size_t k = 0; k < length && k < 255; ++k)
            item.name += name_characters()[recipe.next() % name_characters().size()];
        if (item.name == "." || item.name == "..")
            item.name += "x";
        if ((kind & 0x40) && table_depth < 32) {
            item.directory = true;
            item.children = recipe_items(recipe, table_depth + 1);
        } else {
            const size_t wanted = (size_t)recipe.next() * (1 + recipe.next() % 64);
            const size_t bytes = std::min(wanted, recipe.bytes_left);
            recipe.bytes_left -= bytes;
            const uint8_t seed = recipe.next();
            for (size_t k = 0; k < bytes; ++k)
                item.content += (char)(seed + k * 31 + (k >> 8));
        }
        items.push_back(std::move(item));
    }
    return items;
}

struct Expected {
    std::vector<std::wstring> directories;
    std::vector<std::pair<std::wstring, const std::string*>> files;  // path and bytes
};

// The walk order over the balanced tree the packer makes of items [low, high):
// its middle item, then the right half, then the left half.
static void expected_order(const std::vector<tree_item>& items, int low, int high, const std::wstring& prefix,
                           Expected& expected)
{
    if (low >= high)
        return;
    const int middle = (low + high) / 2;
    const tree_item& item = items[(size_t)middle];
    const std::wstring path =
        (prefix.empty() ? L"" : prefix + L"\\") + std::wstring(item.name.begin(), item.name.end());
    if (item.directory) {
        expected.directories.push_back(path);
        expected_order(item.children, 0, (int)item.children.size(), path, expected);
    } else {
        expected.files.emplace_back(path, &item.content);
    }
    expected_order(items, middle + 1, high, prefix, expected);
    expected_order(items, low, middle, prefix, expected);
}

static void check_round_trip(const uint8_t* data, size_t size)
{
    Recipe recipe{data, size};
    const std::vector<tree_item> tree = recipe_items(recipe, 0);

    std::vector<uint8_t> bytes;
    image_sink sink;
    sink.write = [&bytes](uint64_t offset, const void* from, size_t length) {
        if (offset + length > (1u << 20))
            return false;
        if (bytes.size() < offset + length)
            bytes.resize(offset + length, 0);
        memcpy(bytes.data() + offset, from, length);
        return true;
    };
    sink.set_size = [&bytes](uint64_t image_size) {
        if (image_size > (1u << 20))
            return false;
        bytes.resize(image_size, 0);
        return true;
    };
    const tree_image_result packed = write_tree_image(sink, tree);
    if (!packed.error.empty())
        fail("the packer could not write the recipe's tree within 1 MiB", packed.error);

    const Walked walked = walk_image(bytes.data(), bytes.size());
    if (!walked.ok)
        fail("a packed image does not walk", walked.error);
    Expected expected;
    expected_order(tree, 0, (int)tree.size(), L"", expected);
    if (walked.directories != expected.directories)
        fail("a packed image lists other directories, or in another order",
             std::to_string(walked.directories.size()) + " listed, " + std::to_string(expected.directories.size()) +
                 " packed");
    if (walked.files.size() != expected.files.size())
        fail("a packed image lists another number of files",
             std::to_string(walked.files.size()) + " listed, " + std::to_string(expected.files.size()) + " packed");
    for (size_t i = 0; i < walked.files.size(); ++i) {
        const image_file_entry& file = walked.files[i];
        const std::string& content = *expected.files[i].second;
        if (file.relative_path != expected.files[i].first)
            fail("a packed image lists another file at this place", printable(file.relative_path));
        if (file.size != content.size() ||
            (file.size != 0 && memcmp(bytes.data() + file.offset, content.data(), content.size()) != 0))
            fail("a packed file's bytes differ", printable(file.relative_path));
    }
}

// [SECTION] One input

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return -1;  // the promise covers images of at most 1 MiB
    static_cast<void>(walk_image(data, size));
    check_round_trip(data, size);
    return 0;
}
