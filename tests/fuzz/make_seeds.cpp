// Writes the fuzz targets' seed corpora, one folder per target below the
// folder given:
//
//   make_seeds FOLDER
//
// The XDVDFS images (each at most 1 MiB) come from the tests' image writer:
// well-formed trees, the layered shapes that multiply the walk, and raw
// hostile tables. The other seeds are texts of the kinds each rule reads.
#include "xdvdfs_image.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

// [SECTION] Files

static std::string root_folder;
static int failures = 0;

static void write_seed(const std::string& target, const std::string& name, const void* data, size_t size)
{
    const std::string folder = root_folder + "/" + target;
    mkdir(root_folder.c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr || (size != 0 && fwrite(data, 1, size, file) != size)) {
        fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
        ++failures;
    }
    if (file != nullptr)
        fclose(file);
}

static void write_text_seed(const std::string& target, const std::string& name, const std::string& text)
{
    write_seed(target, name, text.data(), text.size());
}

// An image held in memory, written through the image writer's sink.
struct memory_image {
    std::vector<uint8_t> bytes;
    image_sink sink;
    memory_image()
    {
        sink.write = [this](uint64_t offset, const void* data, size_t length) {
            if (bytes.size() < offset + length)
                bytes.resize(offset + length, 0);
            memcpy(bytes.data() + offset, data, length);
            return true;
        };
        sink.set_size = [this](uint64_t size) {
            bytes.resize(size, 0);
            return true;
        };
    }
    void put(uint64_t offset, const std::vector<uint8_t>& data) { sink.write(offset, data.data(), data.size()); }
};

static void write_image_seed(const std::string& name, const memory_image& image)
{
    if (image.bytes.size() > (1u << 20)) {
        fprintf(stderr, "make_seeds: %s is larger than 1 MiB\n", name.c_str());
        ++failures;
        return;
    }
    write_seed("xdvdfs_walk", name, image.bytes.data(), image.bytes.size());
}

// [SECTION] Images

static raw_entry entry(const std::string& name, uint32_t sector, uint32_t size, uint16_t left = 0, uint16_t right = 0,
                       uint8_t attributes = image_attribute_normal)
{
    raw_entry e;
    e.name = name;
    e.sector = sector;
    e.size = size;
    e.left = left;
    e.right = right;
    e.attributes = attributes;
    return e;
}

// A root table at sector 33 with the given entries; the image ends at end_sector.
static void write_raw_seed(
    const std::string& name, const std::vector<std::pair<uint32_t, raw_entry>>& root, uint32_t root_size,
    uint32_t end_sector, const std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, raw_entry>>>>& more = {})
{
    memory_image image;
    write_descriptor(image.sink, 0, 33, root_size);
    // A root declared larger than a sector is padding after its first sector.
    image.put(33 * 2048, encode_table(root, root_size < 2048 ? root_size : 2048));
    for (const auto& [sector, entries] : more)
        image.put(sector * 2048ull, encode_table(entries, 2048));
    image.sink.set_size(end_sector * 2048ull);
    write_image_seed(name, image);
}

static void write_tree_seeds()
{
    struct tree_seed {
        const char* name;
        std::vector<tree_item> tree;
    };
    std::vector<tree_item> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(tree_file("file" + std::to_string(i) + ".bin", std::string(i % 7, 'x')));
    std::vector<tree_item> deep = {tree_file("bottom.bin", "bottom")};
    for (int i = 31; i >= 0; --i)
        deep = {tree_directory("level-" + std::to_string(i), deep)};
    deep.push_back(tree_file("default.xex", "xex"));
    const std::vector<tree_seed> seeds = {
        {"tree-game",
         {tree_file("default.xex", "xex data"),
          tree_directory("media",
                         {tree_file("intro.wmv", std::string(5000, 'w')), tree_directory("empty", {}),
                          tree_file("empty.dat", ""),
                          tree_directory("deep", {tree_directory("deeper", {tree_file("leaf.txt", "leaf")})})}),
          tree_file("name with spaces.txt", "spaces"), tree_file("CON", "device name"), tree_file("dot.", "dot")}},
        {"tree-300-files", many},
        {"tree-32-levels", deep},
    };
    for (const tree_seed& seed : seeds) {
        memory_image image;
        const tree_image_result written = write_tree_image(image.sink, seed.tree);
        if (!written.error.empty()) {
            fprintf(stderr, "make_seeds: %s: %s\n", seed.name, written.error.c_str());
            ++failures;
            continue;
        }
        write_image_seed(seed.name, image);
    }
}

static void write_layered_seeds()
{
    int number = 0;
    for (const named_layered_shape& shape : walk_stress_shapes()) {
        memory_image image;
        const tree_image_result written = write_layered_image(image.sink, shape.shape);
        if (!written.error.empty()) {
            fprintf(stderr, "make_seeds: %s: %s\n", shape.name, written.error.c_str());
            ++failures;
            continue;
        }
        write_image_seed("shared-tables-" + std::to_string(number++), image);
    }
}

static void write_raw_seeds()
{
    const uint8_t dir = image_attribute_directory;
    // a table listing itself: recursion down to the depth limit
    write_raw_seed("self-listing-table",
                   {{0, entry("default.xex", 40, 3, 0, 8)}, {32, entry("again", 33, 2048, 0, 0, dir)}}, 2048, 41);
    // two tables listing each other
    write_raw_seed("tables-listing-each-other",
                   {{0, entry("default.xex", 40, 3, 0, 8)}, {32, entry("a", 34, 2048, 0, 0, dir)}}, 2048, 41,
                   {{34, {{0, entry("b", 33, 2048, 0, 0, dir)}}}});
    // child links: a loop, two links to one entry, padding, names past the end
    write_raw_seed("child-link-loop",
                   {{0, entry("default.xex", 40, 3, 8, 8)},
                    {32, entry("a", 40, 1, 0, 16)},
                    {64, entry("b", 40, 1, 8, 0)}},
                   2048, 41);
    write_raw_seed("padding-and-overrun",
                   {{0, entry("default.xex", 40, 3, 8, 12)},
                    {32, entry("pad", 40, 1, 0xFFFF, 0xFFFF)},
                    {48, entry("x", 40, 1, 50, 16)},
                    {64, entry("a-name-that-runs-past-the-end", 40, 1)}},
                   100, 41);
    // refusals
    write_raw_seed("unsafe-name", {{0, entry("default.xex", 40, 3, 0, 8)}, {32, entry("a?b", 40, 1)}}, 2048, 41);
    write_raw_seed("dot-dot-name", {{0, entry("default.xex", 40, 3, 0, 8)}, {32, entry("..", 40, 1, 0, 0, dir)}}, 2048,
                   41);
    write_raw_seed("file-outside-the-image", {{0, entry("default.xex", 40, 5000)}}, 2048, 41);
    write_raw_seed("table-outside-the-image",
                   {{0, entry("default.xex", 40, 3, 0, 8)}, {32, entry("huge", 40, 0x4000000, 0, 0, dir)}}, 2048, 64);
    write_raw_seed("root-table-of-64-mib", {{0, entry("default.xex", 40, 3)}}, 0x4000000, 64);
}

// [SECTION] The probe's records

// Image size, then for each base: how its read goes and the 28 bytes there.
static void write_probe_seed(const std::string& name, uint64_t image_size, int base_with_magic, uint8_t how)
{
    std::vector<uint8_t> seed(8 + 4 * 29, 0);
    for (int i = 0; i < 8; ++i)
        seed[i] = (uint8_t)(image_size >> (8 * i));
    if (base_with_magic >= 0) {
        uint8_t* at = seed.data() + 8 + 29 * base_with_magic;
        at[0] = how;
        memcpy(at + 1, "MICROSOFT*XBOX*MEDIA", 20);
        at[21] = 33;  // root sector
        at[25] = 8;   // root size 2048
    }
    write_seed("xdvdfs_probe", name, seed.data(), seed.size());
}

static void write_probe_seeds()
{
    write_probe_seed("too-small", 65563, -1, 0);
    write_probe_seed("base-0", 65564, 0, 0);
    write_probe_seed("base-1", 0x2090000 + 28, 1, 0);
    write_probe_seed("base-2", 0xFDA0000 + 28, 2, 0);
    write_probe_seed("base-3", 0x18310000 + 28, 3, 0);
    write_probe_seed("base-2-image-too-short", 0xFDA0000 + 27, 2, 0);
    write_probe_seed("base-1-read-fails", 0x2090000 + 28, 1, 1);
    write_probe_seed("base-1-read-short", 0x2090000 + 28, 1, 2);
    write_probe_seed("no-magic", 0x1FFFFFFF, -1, 0);
}

// [SECTION] Texts

static void write_text_seeds()
{
    const char* values[] = {"1.25",
                            "2",
                            " -3.5",
                            "\t+0.75xyz",
                            "1e5",
                            "nan",
                            "inf",
                            "0x1p3",
                            "",
                            ".5",
                            "5.",
                            "-",
                            "   ",
                            "3.005",
                            "100",
                            "-1",
                            "0.4999",
                            "2.999999999",
                            "0.0000000000000000000001",
                            "123456789012345678901234567890123456789012345678901234567890.5",
                            "1,5",
                            "true"};
    int n = 0;
    for (const char* value : values)
        write_text_seed("settings_rules", "value-" + std::to_string(n++), value);
    // Past what a double holds, both ways.
    write_text_seed("settings_rules", "value-too-large", std::string(400, '9') + ".5");
    write_text_seed("settings_rules", "value-too-small", "0." + std::string(350, '0') + "1");

    const char* records[] = {
        "commit: 0123456789abcdef0123456789abcdef01234567\r\n",
        "name: quillmar\nbranch: main\ncommit: abc   \r\nbuilt: 2024-01-01\n",
        "commit:\n",
        "commit: \ncommit: later\n",
        "",
        "xcommit: a\n commit: b\nCOMMIT: c\n",
        "commit: last line without a line feed",
        "\r\n\r\ncommit: \r \r\n",
    };
    n = 0;
    for (const char* record : records)
        write_text_seed("build_record", "record-" + std::to_string(n++), record);

    const char* outputs[] = {
        "fatal: repository not found\n",
        "  \r\n\t",
        "a\nb\n\n c \r\n",
        "error: one\r\nfatal: two\r\n",
        "\v\f",
        "",
        "Cloning into 'x'...\nremote: Enumerating objects: 5, done.\nfatal: early EOF\n\n",
    };
    n = 0;
    for (const char* output : outputs)
        write_text_seed("git_output", "output-" + std::to_string(n++), output);

    const char* versions[] = {
        "commit 0123456789abcdef0123456789abcdef01234567\nsha256 "
        "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF\n",
        "sha256 00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\r\n\r\n# c\r\n"
        "commit 0123456789abcdef0123456789abcdef01234567\r\n",
        "Commit: x\nsha256 short\ncommit \n",
        "<html><body>Not Found</body></html>",
    };
    n = 0;
    for (const char* version : versions)
        write_text_seed("version_file", "version-" + std::to_string(n++), version);

    const std::string digest(64, 'A');
    const std::string header =
        "Project Quillmar game files 1\r\ndigest\tsha256 of 1 MiB pieces\r\n"
        "image\tC:\\Games\\torvane.iso\r\nimage size\t2704373422\r\n"
        "image fingerprint\t" +
        digest + "\r\n";
    const std::string manifests[] = {
        header + "files\t2\r\n" + digest + "\t4096\tdefault.xex\r\n" + digest + "\t0\tdata\\empty.bin\r\n",
        header + "files\t1\r\n" + digest + "\t10\t..\\..\\Windows\\a.bin\r\n",
        header + "files\t0\r\n",
        header + "files\t3\r\n" + digest + "\t1\ta\r\n",
    };
    n = 0;
    for (const std::string& manifest : manifests)
        write_text_seed("game_manifest", "manifest-" + std::to_string(n++), manifest);
}

// Pads' ticks: a count, then 14 bytes per pad per tick, the last four also a radius.
static void write_gamepad_seeds()
{
    const unsigned char one_pad[] = {1, 0x00, 0x10, 0x00, 0x7F, 0x00, 0x00, 0x10, 0x27, 0x00, 0x80,
                                     0, 0,    0,    0,    0x00, 0x00, 0x00, 0x00, 0,    0,    0,
                                     0, 0,    0,    0,    0,    0,    0,    0x00, 0x00, 0x40, 0x41};
    write_seed("gamepad_rules", "one-pad", one_pad, sizeof one_pad);
    unsigned char two_pads[1 + 28 * 3] = {2};
    for (size_t i = 1; i < sizeof two_pads; ++i)
        two_pads[i] = (unsigned char)(i * 37);
    write_seed("gamepad_rules", "two-pads", two_pads, sizeof two_pads);
    const unsigned char small_radius[] = {0, 0, 0, 0x80, 0x40};
    write_seed("gamepad_rules", "small-radius", small_radius, sizeof small_radius);
}

// Questions to the activity rule: the activity asked about, then four bytes
// of the running set.
static void write_activity_seeds()
{
    const unsigned char pairs[] = {0, 0x08, 0, 0,    0, 5, 0x03, 0, 0,    0, 3, 0x40, 0, 0,    0,    7, 0x04, 0,
                                   0, 0,    6, 0xFF, 0, 0, 0,    9, 0x01, 0, 0, 0,    1, 0x00, 0x01, 0, 0x80};
    write_seed("activity_rules", "pairs", pairs, sizeof pairs);
    const unsigned char everything[] = {5, 0xFF, 0xFF, 0xFF, 0xFF};
    write_seed("activity_rules", "everything", everything, sizeof everything);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    root_folder = argv[1];
    write_tree_seeds();
    write_layered_seeds();
    write_raw_seeds();
    write_probe_seeds();
    write_text_seeds();
    write_gamepad_seeds();
    write_activity_seeds();
    return failures == 0 ? 0 : 1;
}
