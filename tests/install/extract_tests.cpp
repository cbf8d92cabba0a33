// Extraction of real image files into real folders.
#include "install/disc_image.h"
#include "install/file_digest.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "platform/write_failure_rules.h"
#include "test_files.h"
#include "xdvdfs_image.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Builds XDVDFS images in scratch folders, extracts them with the real extractor and compares the
// folder on disk with the tree the image was made from. Most images come from the tree writer;
// raw_image sets entries, sectors and length by hand for layouts that writer is not asked for, and
// the layered writer makes directories that share tables. Refusals are judged by their exact text
// and by what is left on disk, progress and cancelling by the counters in extract_progress. These
// bases are the offsets at which the first test places the volume.
const uint64_t partition_bases[] = {0, 0x2080000, 0xFD90000, 0x18300000};

std::vector<tree_item> game_tree()
{
    // Seventy entries make a table with many nodes to walk. The sizes run from 100 to 2653 bytes,
    // so files up to i = 52 (2024 bytes) fit in one 2048-byte sector and those from i = 53 (2061
    // bytes) need two.
    std::vector<tree_item> many;
    for (int i = 0; i < 70; ++i)
        many.push_back(tree_file("file" + std::to_string(i) + ".bin", pattern_bytes(100 + i * 37, i)));
    tree_item empty_file = tree_file("empty.dat", "");
    return {
        tree_file("default.xex", pattern_bytes(9 * 1024 * 1024 + 123, 1)),                   // three chunks
        tree_directory("media", {tree_file("intro.wmv", pattern_bytes(4 * 1024 * 1024, 2)),  // exactly one chunk
                                 tree_directory("empty", {}), empty_file,
                                 tree_directory("deep", {tree_directory("deeper", {tree_file("leaf.txt", "leaf")})})}),
        tree_directory("many", many),
        tree_file("name with spaces.txt", "spaces"),
    };
}

struct extraction {
    bool ok = false;
    std::string error;
};

extraction extract(const std::wstring& image, const std::wstring& destination, extract_progress* progress = nullptr)
{
    extraction result;
    // A marker rather than an empty string, so that a test can tell an error left alone on success
    // from one that was cleared.
    result.error = "untouched";
    result.ok = extract_disc_image(image, destination, progress, result.error);
    return result;
}

// A minimal image: a root table at sector 33 listing the given entries, and
// data placed at given sectors.
std::wstring raw_image(const std::wstring& folder, const std::vector<std::pair<uint32_t, raw_entry>>& root_entries,
                       uint64_t image_size, const std::vector<std::pair<uint32_t, std::string>>& data = {})
{
    // Every call in one folder uses this same path, so an image has to be extracted before the
    // next one is made.
    const std::wstring path = path_join(folder, L"raw.iso");
    file_image image;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns a path.
    EXPECT_TRUE(open_file_image(image, path));
    write_descriptor(image.sink, 0, 33, 2048);
    // The keys of root_entries are byte offsets in the table, while the child links inside an
    // entry count units of four bytes. A right link of 8 therefore leads to the entry at offset
    // 32, and 16 to the one at 64. The table size of 2048 must agree with the one given to the
    // descriptor.
    const std::vector<uint8_t> table = encode_table(root_entries, 2048);
    image.sink.write(33 * 2048, table.data(), table.size());
    // The 64-bit factor matters: sector is 32 bits wide, and a 32-bit product would wrap from
    // sector 2097152, which is 4 GiB into the image.
    for (const auto& [sector, bytes] : data)
        image.sink.write(sector * 2048ull, bytes.data(), bytes.size());
    // Sets the length apart from the data written, so a caller can end the image at an exact byte,
    // even inside a file that its table lists.
    image.sink.set_size(image_size);
    // Closed before the path is handed out, since the extractor opens the file by name.
    close_file_image(image);
    return path;
}

}  // namespace

TEST(Extract, WholeTreeAtEveryPartitionBase)
{
    const std::vector<tree_item> tree = game_tree();
    for (uint64_t base : partition_bases) {
        SCOPED_TRACE("base " + std::to_string(base));
        // A folder for each base, so that files left by one run cannot make up for files missing
        // from the next.
        const std::wstring folder = make_scratch_folder(L"tree-" + std::to_wstring(base));
        const std::wstring image = path_join(folder, L"game.iso");
        ASSERT_EQ(write_tree_image_file(image, tree, base), "");
        const std::wstring destination = path_join(folder, L"out\\game");  // parents are created too
        const extraction result = extract(image, destination);
        EXPECT_TRUE(result.ok) << result.error;
        // Success must leave the caller's error string as it was, not clear it.
        EXPECT_EQ(result.error, "untouched");
        EXPECT_EQ(tree_difference(list_tree(destination), expected_tree(tree)), "");
    }
}

TEST(Extract, RefusedImages)
{
    const std::wstring folder = make_scratch_folder(L"refused");
    struct refused_case {
        const char* name;
        std::vector<tree_item> tree;
        std::string error;
    };
    const std::vector<refused_case> cases = {
        {"upper-case DEFAULT.XEX",
         {tree_file("DEFAULT.XEX", "x")},
         "default.xex not found in the image (not an Xbox 360 game disc?)"},
        {"default.xex only in a subfolder",
         {tree_directory("sub", {tree_file("default.xex", "x")})},
         "default.xex not found in the image (not an Xbox 360 game disc?)"},
        {"unsafe name deep in the tree",
         {tree_file("default.xex", "x"), tree_directory("a", {tree_directory("b", {tree_file("bad:name", "x")})})},
         "unsafe file name in the image"},
    };
    // The cases share one image path and one destination. That works because each refusal must
    // leave no folder behind, or the check for the next case would fail too.
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring image = path_join(folder, L"image.iso");
        ASSERT_EQ(write_tree_image_file(image, c.tree), "");
        const std::wstring destination = path_join(folder, L"out");
        const extraction result = extract(image, destination);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
        // Refused before anything is written: not even the folder exists.
        EXPECT_FALSE(path_exists(destination));
    }
    {
        SCOPED_TRACE("missing image");
        EXPECT_EQ(extract(path_join(folder, L"missing.iso"), path_join(folder, L"out")).error, "cannot open the file");
    }
    {
        SCOPED_TRACE("a file too small to be an image");
        const std::wstring image = path_join(folder, L"small.iso");
        // One letter repeated gives a file that exists and can be read but holds no volume, so the
        // error differs from that of a missing file.
        ASSERT_TRUE(write_whole_file(image, std::string(65563, 'x')));
        EXPECT_EQ(extract(image, path_join(folder, L"out")).error,
                  "not an Xbox 360 disc image (no XDVDFS volume found)");
    }
    {
        SCOPED_TRACE("an image cut short inside a file's data");
        // The file starts at 40 * 2048 = 81920 and needs 5000 bytes, so it ends at 86920. The
        // image is 86919 bytes long, one short.
        const std::wstring image = raw_image(folder, {{0, file_entry("default.xex", 40, 5000)}}, 40 * 2048 + 4999);
        EXPECT_EQ(extract(image, path_join(folder, L"out")).error, "file outside the image (truncated ISO?)");
        EXPECT_FALSE(path_exists(path_join(folder, L"out")));
    }
    {
        SCOPED_TRACE("an image ending exactly at a file's end");
        // The same entry with the missing byte added: an end equal to the image's length is still
        // inside. No data was placed at sector 40, so only the result is checked and not the
        // content.
        const std::wstring image = raw_image(folder, {{0, file_entry("default.xex", 40, 5000)}}, 40 * 2048 + 5000);
        const extraction result = extract(image, path_join(folder, L"exact"));
        EXPECT_TRUE(result.ok) << result.error;
    }
}

TEST(Extract, NamesFromTheImageStayInsideTheDestination)
{
    const std::wstring folder = make_scratch_folder(L"devices");
    std::vector<tree_item> tree = {tree_file("default.xex", "xex")};
    // In an ordinary path Windows may take such names for devices, and what is written to NUL
    // simply vanishes. It also strips trailing dots and spaces. The extractor has to create real
    // files under exactly these names, and the tree comparison shows a name that was changed or
    // lost.
    const char* device_names[] = {"NUL", "AUX", "PRN", "COM1", "LPT1", "NUL.txt", "con.xex", "COM1.log"};
    for (const char* name : device_names)
        tree.push_back(tree_file(name, std::string("data of ") + name));
    tree.push_back(tree_directory("CON", {tree_file("AUX", "inside a CON folder")}));
    tree.push_back(tree_directory("sub", {tree_file("CON", "a CON file")}));
    tree.push_back(tree_file("trailing dot.", "dot"));
    tree.push_back(tree_file("trailing space ", "space"));
    tree.push_back(tree_file("...", "dots"));
    const std::wstring image = path_join(folder, L"devices.iso");
    ASSERT_EQ(write_tree_image_file(image, tree), "");
    const std::wstring destination = path_join(folder, L"out");
    const extraction result = extract(image, destination);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(tree_difference(list_tree(destination), expected_tree(tree)), "");
    // Nothing landed beside the destination.
    const auto beside = list_tree(folder);
    // The listing goes down into subfolders, so entries below out are expected here. rfind with
    // position 0 can match only at the start, which makes it a test for the prefix.
    for (const auto& [path, bytes] : beside)
        EXPECT_TRUE(path == L"devices.iso" || path == L"out" || path.rfind(L"out\\", 0) == 0) << narrow(path);
}

TEST(Extract, DeepTreeBeyondMaxPath)
{
    const std::wstring folder = make_scratch_folder(L"deep");
    // 32 levels of 40-character names: far past MAX_PATH.
    tree_item leaf = tree_file("bottom.bin", pattern_bytes(3000, 9));
    std::vector<tree_item> level = {leaf};
    // Built from the inside out: each round wraps the tree so far in one more directory, so
    // level-0 ends up outermost. The names are padded with x to 40 characters.
    for (int i = 31; i >= 0; --i) {
        std::string name = "level-" + std::to_string(i);
        name.resize(40, 'x');
        level = {tree_directory(name, level)};
    }
    // Added after the wrapping, because default.xex is accepted only at the root of the image.
    level.push_back(tree_file("default.xex", "xex"));
    const std::wstring image = path_join(folder, L"deep.iso");
    ASSERT_EQ(write_tree_image_file(image, level), "");
    const std::wstring destination = path_join(folder, L"out");
    const extraction result = extract(image, destination);
    EXPECT_TRUE(result.ok) << result.error;
    const auto extracted = list_tree(destination);
    EXPECT_EQ(tree_difference(extracted, expected_tree(level)), "");
    size_t longest = 0;
    for (const auto& [path, bytes] : extracted)
        longest = std::max(longest, path.size());
    // The listed paths are relative to the destination. 32 names of 40 characters with a separator
    // each make 1312, and bottom.bin brings the longest to 1322.
    EXPECT_GT(longest, 1300u);
}

TEST(Extract, LaterDuplicateOverwritesAndCreateFailures)
{
    const std::wstring folder = make_scratch_folder(L"duplicates");
    {
        SCOPED_TRACE("two entries with one path");
        // Walk order: root "default.xex", its right child "twin" (first), then
        // that child's right child "twin" (second).
        const std::wstring image = raw_image(folder,
                                             {{0, file_entry("default.xex", 40, 3, 0, 8)},
                                              {32, file_entry("twin", 41, 5, 0, 16)},
                                              {64, file_entry("twin", 42, 6)}},
                                             43 * 2048, {{40, "xex"}, {41, "first"}, {42, "second"}});
        // Two entries with one path are no error. The content of the entry later in walk order
        // must be what remains, although the extractor may copy with several threads.
        const extraction result = extract(image, path_join(folder, L"out"));
        EXPECT_TRUE(result.ok) << result.error;
        std::string twin;
        EXPECT_TRUE(read_whole_file(path_join(folder, L"out\\twin"), twin));
        EXPECT_EQ(twin, "second");
    }
    {
        SCOPED_TRACE("a file whose name is taken by a folder");
        const std::wstring image = raw_image(folder,
                                             {{0, file_entry("default.xex", 40, 3, 0, 8)},
                                              {32, directory_entry("clash", 0, 0, 0, 16)},
                                              {64, file_entry("clash", 41, 4)}},
                                             43 * 2048);
        // A destination of its own, since the block above has already filled out.
        const extraction result = extract(image, path_join(folder, L"clash-out"));
        EXPECT_FALSE(result.ok);
        // Windows' word for a folder in the file's place.
        EXPECT_EQ(result.error,
                  "cannot write " + narrow(absolute_path(path_join(folder, L"clash-out\\clash"))) + ": access denied");
        const DWORD clash = GetFileAttributesW(path_join(folder, L"clash-out\\clash").c_str());
        // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be
        // ruled out first or a missing path would pass as a folder. The folder has to survive the
        // failed write of the file.
        EXPECT_TRUE(clash != INVALID_FILE_ATTRIBUTES && (clash & FILE_ATTRIBUTE_DIRECTORY) != 0);
    }
}

TEST(Extract, ProgressAndCancel)
{
    const std::wstring folder = make_scratch_folder(L"progress");
    const std::vector<tree_item> tree = game_tree();
    const std::wstring image = path_join(folder, L"game.iso");
    ASSERT_EQ(write_tree_image_file(image, tree), "");
    uint64_t total = 0;
    // expected_tree marks a directory with the text "<dir>" in place of content. Those five
    // characters are not file data and must stay out of the total.
    for (const auto& [path, bytes] : expected_tree(tree))
        if (bytes != "<dir>")
            total += bytes.size();
    {
        SCOPED_TRACE("a full run");
        extract_progress progress;
        // A leftover count from an earlier use of the object. The run must start again from zero,
        // or bytes_done would end 77 above the total.
        progress.bytes_done = 77;
        const extraction result = extract(image, path_join(folder, L"full"), &progress);
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_FALSE(progress.ended_by_cancel);
        EXPECT_EQ(progress.bytes_total.load(), total);
        EXPECT_EQ(progress.bytes_done.load(), total);
        EXPECT_FALSE(progress.current_file.empty());
    }
    {
        SCOPED_TRACE("cancel set before the run stops each copying thread after its first piece");
        const std::vector<tree_item> ordered = {tree_file("after", "later file"), tree_file("zero", ""),
                                                tree_file("default.xex", pattern_bytes(6 << 20, 4)),
                                                tree_file("big.bin", pattern_bytes(5 << 20, 9))};
        const std::wstring ordered_image = path_join(folder, L"ordered.iso");
        ASSERT_EQ(write_tree_image_file(ordered_image, ordered), "");
        extract_progress progress;
        // Set before the start, so the outcome does not depend on how a second thread is timed.
        // The request must not be cleared by the run itself.
        progress.cancel_requested = true;
        const std::wstring destination = path_join(folder, L"cancelled");
        const extraction result = extract(ordered_image, destination, &progress);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, "cancelled");
        EXPECT_TRUE(progress.ended_by_cancel);
        // The total covers the whole image even though the copy stops early: 6 MiB and 5 MiB for
        // the large files, 10 bytes for "later file" and nothing for the empty one.
        EXPECT_EQ(progress.bytes_total.load(), (11u << 20) + 10);
        EXPECT_GT(progress.bytes_done.load(), 0u);
        // A thread finishes the piece it is on before it heeds the request, so some bytes are
        // written, but at most one piece for each copying thread.
        EXPECT_LE(progress.bytes_done.load(), (uint64_t)extract_copying_threads * extract_piece_size);
        // Whatever was written is a start of its file, and the large files
        // stopped early.
        uint64_t written = 0;
        for (const tree_item& item : ordered) {
            std::string partial;
            // Which files were begun depends on the threads. One that was never reached is
            // missing, and that is allowed.
            if (!read_whole_file(path_join(destination, utf8_to_wide(item.name)), partial))
                continue;
            written += partial.size();
            EXPECT_EQ(partial, item.content.substr(0, partial.size())) << item.name;
            // Only a file longer than one piece can show that the copy stopped inside it; a
            // shorter one may be complete.
            if (item.content.size() > extract_piece_size) {
                EXPECT_LE(partial.size(), extract_piece_size) << item.name;
            }
        }
        // The counter has to match the bytes really found in the files, with no piece counted that
        // was not written.
        EXPECT_EQ(written, progress.bytes_done.load());
    }
    {
        SCOPED_TRACE("a cancel before a run that cannot open its image leaves the failure told");
        extract_progress progress;
        progress.cancel_requested = true;
        // The run must reset this flag. A caller that saw it still set would take the failure to
        // open the image for a cancel.
        progress.ended_by_cancel = true;  // as an earlier cancelled run left it
        const extraction result = extract(path_join(folder, L"missing.iso"), path_join(folder, L"none"), &progress);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error, "cancelled");
        EXPECT_FALSE(progress.ended_by_cancel);
    }
}

TEST(Extract, NotEnoughDiskSpace)
{
    const std::wstring folder = make_scratch_folder(L"space");
    ULARGE_INTEGER free_bytes = {};
    // The second argument receives the bytes available to this user, which can be less than the
    // free space of the whole volume.
    ASSERT_TRUE(GetDiskFreeSpaceExW(folder.c_str(), &free_bytes, nullptr, nullptr));
    // A sparse image whose files add up to more than the free space; a file
    // in an image holds at most 4 GiB - 1.
    const uint64_t largest_file = 0xFFFFF800;
    std::vector<tree_item> tree;
    uint64_t total = 0;
    // The extra 1 GiB keeps the tree too large if some space is freed while the test runs. With
    // 100 GiB free, 25 files fall just short of 101 GiB, so a 26th is added.
    while (total < free_bytes.QuadPart + (1ull << 30)) {
        tree_item huge;
        // The first file has to be default.xex, or the image would be refused for lacking it
        // before the disk space counts.
        huge.name = tree.empty() ? "default.xex" : "part" + std::to_string(tree.size());
        huge.zero_size = largest_file;
        total += largest_file;
        tree.push_back(huge);
    }
    const std::wstring image = path_join(folder, L"huge.iso");
    const std::string written = write_tree_image_file(image, tree);
    // A file system without sparse files, or with a lower limit on file size, says nothing about
    // the extractor, so the test is skipped and not failed.
    if (!written.empty())
        GTEST_SKIP() << "this file system cannot hold a sparse image of " << total << " bytes: " << written;
    extract_progress progress;
    const std::wstring destination = path_join(folder, L"out");
    const extraction result = extract(image, destination, &progress);
    EXPECT_FALSE(result.ok);
    // The game and 256 MiB to spare are needed; the free space is what Windows tells.
    WriteFailure failure;
    ASSERT_TRUE(parse_write_failure(result.error, failure)) << result.error;
    EXPECT_EQ(failure.cause, WriteCause::DiskFull);
    EXPECT_EQ(failure.target, WriteTarget::InFolder);
    EXPECT_EQ(failure.path, narrow(absolute_path(destination)));
    // The sum of the file sizes plus 268435456 bytes.
    EXPECT_EQ(failure.bytes_needed, total + (256ull << 20));
    // Other programs may change the free space between the test's reading and the extractor's, so
    // the figure is held between bounds and not compared with free_bytes.
    EXPECT_GT(failure.bytes_free, 0u);
    EXPECT_LT(failure.bytes_free, total);
    EXPECT_EQ(progress.bytes_total.load(), 0u);   // published only after the check
    EXPECT_TRUE(list_tree(destination).empty());  // the folder alone was created
    DeleteFileW(image.c_str());
}

TEST(Extract, SharedTables)
{
    const std::wstring folder = make_scratch_folder(L"shared");
    struct shared_case {
        const char* name;
        std::vector<layered_level> levels;  // the root also lists default.xex
        std::string error;                  // empty: extracted, once below each directory
    };
    // A level's first two numbers are its directories and files. In the second case the root has
    // two directories, each of them lists two more and one file, and each of those four lists one
    // file. With default.xex that makes 13 paths from three small tables.
    const std::vector<shared_case> cases = {
        {"two directories share a table of two files", {{2, 0, 0, 0}, {0, 2, 0, 0}}, ""},
        {"a table shared on two levels", {{2, 0, 0, 0}, {2, 1, 0, 0}, {0, 1, 0, 0}}, ""},
        // some 2^34 entries asked for by 33 tables of a few bytes
        {walk_stress_shapes()[0].name, walk_stress_shapes()[0].shape.levels, "directory tree too deep or too large"},
    };
    int run = 0;
    for (const shared_case& c : cases) {
        SCOPED_TRACE(c.name);
        layered_shape shape;
        shape.levels = c.levels;
        shape.default_xex = true;
        const std::wstring image_path = path_join(folder, L"shared.iso");
        file_image image;
        ASSERT_TRUE(open_file_image(image, image_path));
        const tree_image_result written = write_layered_image(image.sink, shape);
        close_file_image(image);
        ASSERT_EQ(written.error, "");
        // A new destination for each run, because an accepted case leaves its files behind.
        const std::wstring destination = path_join(folder, L"out" + std::to_wstring(run++));
        const extraction result = extract(image_path, destination);
        if (!c.error.empty()) {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error, c.error);
            EXPECT_FALSE(path_exists(destination));  // refused before anything is written
            continue;
        }
        EXPECT_TRUE(result.ok) << result.error;
        // The same tree as the walk lists it: every shared table once below each directory.
        std::map<std::wstring, std::string> expected = {{L"default.xex", shape.file_data}};
        // The directories of the level being expanded, each ending in a backslash; the empty one
        // stands for the root. Every level is entered once below each prefix, so a shared table is
        // counted as often as it is reached.
        std::vector<std::wstring> prefixes = {L""};
        for (const layered_level& level : shape.levels) {
            std::vector<std::wstring> below;
            for (const std::wstring& prefix : prefixes) {
                for (uint32_t i = 0; i < level.directories; ++i) {
                    below.push_back(prefix + L"d" + std::to_wstring(i));
                    expected[below.back()] = "<dir>";
                }
                for (uint32_t i = 0; i < level.files; ++i)
                    expected[prefix + L"f" + std::to_wstring(i)] = shape.file_data;
            }
            // The separator is added only after the directories are entered in expected, whose
            // keys have none at the end.
            for (std::wstring& prefix : below)
                prefix += L'\\';
            prefixes = below;
        }
        EXPECT_EQ(tree_difference(list_tree(destination), expected), "");
    }
}

// Opening with no sharing at all fails while any other handle to the file is open.
static bool held_by_nobody(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    // Any other reason for a failed open, such as a missing file, gives false as well, so callers
    // pass only paths they know to exist.
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Without this the check itself would hold the file, and the next look at the same path would
    // fail.
    CloseHandle(file);
    return true;
}

TEST(Extract, LeavesNoFileOpen)
{
    const std::wstring folder = make_scratch_folder(L"released");
    struct release_case {
        const char* name;
        std::vector<tree_item> tree;
        bool cancel;
        const wchar_t* taken_by_folder;  // a file's name made a folder in the destination beforehand
        std::string error;               // empty: the extraction succeeds
        bool writes_files;               // files to check are left in the destination
    };
    const std::vector<release_case> cases = {
        {"a whole extraction", game_tree(), false, nullptr, "", true},
        {"an image refused after its walk",
         {tree_file("readme.txt", "x")},
         false,
         nullptr,
         "default.xex not found in the image (not an Xbox 360 game disc?)",
         false},
        {"a copy cancelled inside a file",
         {tree_file("default.xex", pattern_bytes(6 << 20, 4))},
         true,
         nullptr,
         "cancelled",
         true},
        // Copied in the order default.xex, z.txt, a.txt (the builder's balanced table).
        {"a file that cannot be created",
         {tree_file("a.txt", "a"), tree_file("default.xex", "xex"), tree_file("z.txt", "z")},
         false,
         L"a.txt",
         "cannot write " + narrow(absolute_path(path_join(folder, L"out\\a.txt"))) + ": access denied",
         true},
    };
    for (const release_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring image = path_join(folder, L"image.iso");
        ASSERT_EQ(write_tree_image_file(image, c.tree), "");
        const std::wstring destination = path_join(folder, L"out");
        // The cases share one destination. Files from the case before would be counted as written
        // by this one.
        remove_completely(destination);
        if (c.taken_by_folder != nullptr) {
            // Creates the destination as well as a folder with the file's name inside it, so that
            // the extractor cannot create the file there.
            ASSERT_TRUE(
                create_directories(extended_length_path(absolute_path(path_join(destination, c.taken_by_folder)))));
        }
        extract_progress progress;
        progress.cancel_requested = c.cancel;
        const extraction result = extract(image, destination, &progress);
        EXPECT_EQ(result.ok, c.error.empty()) << result.error;
        // On success the error still reads "untouched", set by extract, so it cannot be compared
        // with the empty string that marks success in the table.
        if (!c.error.empty()) {
            EXPECT_EQ(result.error, c.error);
        }
        EXPECT_EQ(progress.ended_by_cancel, c.error == "cancelled");
        EXPECT_TRUE(held_by_nobody(image)) << "the image is still open";
        size_t written = 0;
        // A partial file of a cancelled or failed run is checked like a complete one. The folder
        // that took a file's place is listed as "<dir>" and passed over.
        for (const auto& [path, bytes] : list_tree(destination)) {
            if (bytes == "<dir>")
                continue;
            ++written;
            EXPECT_TRUE(held_by_nobody(path_join(destination, path))) << narrow(path) << " is still open";
        }
        // Guards the loop above, which would pass without checking anything if no file had been
        // written.
        EXPECT_EQ(written > 0, c.writes_files) << written << " files written";
    }
}
