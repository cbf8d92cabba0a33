// Writes the fuzz targets' seed corpora, one folder per target below the
// folder given:
//
//   make_seeds FOLDER
//
// The XDVDFS images (each at most 1 MiB) come from the tests' image writer:
// well-formed trees, the layered shapes that multiply the walk, and raw
// hostile tables; beside them small recipes that the walk's round trip packs
// itself. The other seeds are texts and records of the kinds each rule reads.
#include "xdvdfs_image.h"

#include <array>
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

static void write_image_seed(const std::string& name, const bytes_image& image)
{
    if (image.bytes.size() > (1u << 20)) {
        fprintf(stderr, "make_seeds: %s is larger than 1 MiB\n", name.c_str());
        ++failures;
        return;
    }
    write_seed("xdvdfs_walk", name, image.bytes.data(), image.bytes.size());
}

static void write_image_seed(const std::string& name, const std::vector<uint8_t>& bytes)
{
    write_seed("xdvdfs_walk", name, bytes.data(), bytes.size());
}

// [SECTION] Images

// A root table at sector 33 with the given entries; the image ends at end_sector.
static void write_raw_seed(
    const std::string& name, const std::vector<std::pair<uint32_t, raw_entry>>& root, uint32_t root_size,
    uint32_t end_sector, const std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, raw_entry>>>>& more = {})
{
    bytes_image image;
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
        bytes_image image;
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
        bytes_image image;
        const tree_image_result written = write_layered_image(image.sink, shape.shape);
        if (!written.error.empty()) {
            fprintf(stderr, "make_seeds: %s: %s\n", shape.name, written.error.c_str());
            ++failures;
            continue;
        }
        write_image_seed("shared-tables-" + std::to_string(number++), image);
    }
}

// Inputs read as recipes by the walk's round trip (a small tree each): the
// packer's images of them must walk back to the same tree.
static void write_recipe_seeds()
{
    // nested directories, one per level, down to the 32nd
    std::vector<uint8_t> deep;
    for (int level = 0; level < 33; ++level)
        deep.insert(deep.end(), {1, 0x4B, 'd', 'i', 'r', (uint8_t)('a' + level % 26)});  // a folder, 4 letters
    deep.insert(deep.end(), {1, 0x05, 'l', 'e', 'a', 'f', 'x', 'y', 200, 3, 7});
    write_image_seed("recipe-32-levels", deep);
    // pseudo-random recipes: files and folders with names of every admitted character
    uint32_t state = 12345;
    for (int n = 0; n < 3; ++n) {
        std::vector<uint8_t> recipe(600);
        for (uint8_t& b : recipe) {
            state = state * 1103515245u + 12345u;
            b = (uint8_t)(state >> 16);
        }
        recipe[0] = 6;
        write_image_seed("recipe-" + std::to_string(n), recipe);
    }
}

static void write_raw_seeds()
{
    // a table listing itself: recursion down to the depth limit
    write_raw_seed("self-listing-table",
                   {{0, file_entry("default.xex", 40, 3, 0, 8)}, {32, directory_entry("again", 33, 2048)}}, 2048, 41);
    // two tables listing each other
    write_raw_seed("tables-listing-each-other",
                   {{0, file_entry("default.xex", 40, 3, 0, 8)}, {32, directory_entry("a", 34, 2048)}}, 2048, 41,
                   {{34, {{0, directory_entry("b", 33, 2048)}}}});
    // child links: a loop, two links to one entry, padding, names past the end
    write_raw_seed("child-link-loop",
                   {{0, file_entry("default.xex", 40, 3, 8, 8)},
                    {32, file_entry("a", 40, 1, 0, 16)},
                    {64, file_entry("b", 40, 1, 8, 0)}},
                   2048, 41);
    write_raw_seed("padding-and-overrun",
                   {{0, file_entry("default.xex", 40, 3, 8, 12)},
                    {32, file_entry("pad", 40, 1, 0xFFFF, 0xFFFF)},
                    {48, file_entry("x", 40, 1, 50, 16)},
                    {64, file_entry("a-name-that-runs-past-the-end", 40, 1)}},
                   100, 41);
    // refusals
    write_raw_seed("unsafe-name", {{0, file_entry("default.xex", 40, 3, 0, 8)}, {32, file_entry("a?b", 40, 1)}}, 2048,
                   41);
    write_raw_seed("dot-dot-name", {{0, file_entry("default.xex", 40, 3, 0, 8)}, {32, directory_entry("..", 40, 1)}},
                   2048, 41);
    write_raw_seed("file-outside-the-image", {{0, file_entry("default.xex", 40, 5000)}}, 2048, 41);
    write_raw_seed("table-outside-the-image",
                   {{0, file_entry("default.xex", 40, 3, 0, 8)}, {32, directory_entry("huge", 40, 0x4000000)}}, 2048,
                   64);
    write_raw_seed("root-table-of-64-mib", {{0, file_entry("default.xex", 40, 3)}}, 0x4000000, 64);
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
        "release 12\ncommit 0123456789abcdef0123456789abcdef01234567\nsha256 "
        "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF\nrelease 012\n",
    };
    n = 0;
    for (const char* version : versions)
        write_text_seed("version_file", "version-" + std::to_string(n++), version);
    // Files built from the input: layout, commit, digest, then which refusal (byte 108).
    for (int refusal = 0; refusal <= 10; ++refusal) {
        std::string built;
        for (int i = 0; i < 108; ++i)
            built += (char)(i * 73 + refusal * 19);
        built += (char)refusal;
        write_text_seed("version_file", "built-file-" + std::to_string(refusal), built);
    }

    // The key list's line, then a version.txt with its signature line.
    std::string one_key;
    for (int i = 0; i < 8; ++i)
        one_key += "0123456789ABCDEF";
    std::string signature;
    for (int i = 0; i < 8; ++i)
        signature += "FEDCBA9876543210";
    const std::string release =
        "release 3\ncommit 0123456789abcdef0123456789abcdef01234567\nsha256 "
        "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF\n";
    const std::string signatures[] = {
        one_key + "\n" + release + "signature " + signature + "\n",
        one_key + "," + signature + "\n" + release + "signature " + one_key + "\n",
        "\n" + release + "signature " + signature + "\n",
        one_key + "\n" + release,
        one_key + ",\n" + release + "signature " + signature.substr(1) + "\n",
        one_key + "\r\n" + release + "signature fedcba9876543210\n",
    };
    n = 0;
    for (const std::string& seed : signatures)
        write_text_seed("release_signature", "signature-" + std::to_string(n++), seed);

    const std::string fingerprint(64, 'A');
    const std::string digest = "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262";
    const std::string header =
        "Project Quillmar game files 2\r\ndigest\tblake3\r\n"
        "image\tC:\\Games\\torvane.iso\r\nimage size\t2704373422\r\n"
        "image fingerprint\t" +
        fingerprint + "\r\n";
    const std::string manifests[] = {
        header + "files\t2\r\n" + digest + "\t4096\tdefault.xex\r\n" + digest + "\t0\tdata\\empty.bin\r\n",
        header + "files\t1\r\n" + digest + "\t10\t..\\..\\Windows\\a.bin\r\n",
        header + "files\t0\r\n",
        header + "files\t3\r\n" + digest + "\t1\ta\r\n",
        header + "files\t2\r\n" + digest + "\t1\tData\\A\r\n" + digest + "\t1\tdata\\a\r\n",
    };
    n = 0;
    for (const std::string& manifest : manifests)
        write_text_seed("game_manifest", "manifest-" + std::to_string(n++), manifest);
}

// Whole settings records: flags, window_scale, volume, language, icons.
static void write_settings_record_seeds()
{
    struct record_seed {
        const char* name;
        uint8_t flags;
        float window_scale;
        int32_t volume, language, icons;
    };
    const record_seed records[] = {
        {"record-defaults", 0x7C, 1.0f, 100, 0, 0},
        {"record-typed-past-the-ends", 0x03, 1.26f, 250, 7, -1},
        {"record-below-the-ends", 0x00, 0.1f, -40, -5, 3},
        {"record-odd-scale", 0x55, 2.999f, 0, 2, 2},
    };
    for (const record_seed& r : records) {
        uint8_t bytes[17];
        bytes[0] = r.flags;
        memcpy(bytes + 1, &r.window_scale, 4);
        memcpy(bytes + 5, &r.volume, 4);
        memcpy(bytes + 9, &r.language, 4);
        memcpy(bytes + 13, &r.icons, 4);
        write_seed("settings_rules", r.name, bytes, sizeof bytes);
    }
}

// The pads open at the start (a count and their families), then operations:
// 0-3 a tick (14 bytes per pad), 4 an add, 5 a removal, 6 a release of all,
// 7 a tick at an edge; the last four bytes also a glyph radius.
static void put_reading(std::vector<uint8_t>& seed, uint16_t buttons, int16_t left_trigger, int16_t right_trigger,
                        int16_t left_x, int16_t left_y, int16_t right_x, int16_t right_y)
{
    const int16_t values[7] = {(int16_t)buttons, left_trigger, right_trigger, left_x, left_y, right_x, right_y};
    for (const int16_t v : values) {
        seed.push_back((uint8_t)v);
        seed.push_back((uint8_t)((uint16_t)v >> 8));
    }
}

static void write_gamepad_seeds()
{
    // two pads (Xbox, PlayStation): sticks of equal length, the right trigger, A on one and B on the other
    std::vector<uint8_t> ties = {2, 0};
    put_reading(ties, 0x1000, 0, 20000, 10000, 0, 0, -12000);
    put_reading(ties, 0x2000, 0, 30000, 0, -10000, 12000, 0);
    ties.push_back(0);
    put_reading(ties, 0, 0, 0, 0, 0, 0, 0);
    put_reading(ties, 0x0010, 8353, 0, -32768, -32768, 0, 0);
    ties.insert(ties.end(), {0x00, 0x00, 0x50, 0x41});
    write_seed("gamepad_rules", "ties-and-the-right-side", ties.data(), ties.size());

    // none at the start; added, used, a second added, the first removed, a pad not open removed, all released
    std::vector<uint8_t> set = {0, 4, 5, 0};
    put_reading(set, 0, 0, 0, 0, 0, 0, 0);
    set.insert(set.end(), {4, 1, 1});
    put_reading(set, 0, 0, 0, 0, 0, 0, 0);
    put_reading(set, 0x8000, 0, 0, 0, 0, 0, 0);
    set.insert(set.end(), {5, 0, 1});
    put_reading(set, 0x8000, 0, 0, 0, 0, 17000, 0);
    set.insert(set.end(), {5, 1, 6, 5, 0, 0});
    write_seed("gamepad_rules", "add-and-remove", set.data(), set.size());

    // one pad at every edge of the rules in turn
    std::vector<uint8_t> edges = {1};
    for (uint8_t which = 0; which < 24; ++which)
        edges.insert(edges.end(), {7, 0, which});
    write_seed("gamepad_rules", "edges", edges.data(), edges.size());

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

// Frames for the taskbar button: flags, then the bytes written and the
// total (8 bytes and a shift each), then the milliseconds since the last
// frame. An install that learns its size, runs 12 s unseen and ends; a
// build that ends in front; a failure shown, then the button made again.
static void write_taskbar_seeds()
{
    std::vector<uint8_t> frames;
    const auto frame = [&frames](uint8_t flags, uint64_t done, uint8_t done_shift, uint64_t total,
                                 uint8_t total_shift, uint16_t ms) {
        frames.push_back(flags);
        for (int i = 0; i < 8; ++i)
            frames.push_back((uint8_t)(done >> (8 * i)));
        frames.push_back(done_shift);
        for (int i = 0; i < 8; ++i)
            frames.push_back((uint8_t)(total >> (8 * i)));
        frames.push_back(total_shift);
        frames.push_back((uint8_t)ms);
        frames.push_back((uint8_t)(ms >> 8));
    };
    frame(1 | 16, 0, 0, 0, 0, 16);                         // inspecting the image
    frame(1 | 16, 1, 0, 2704373422ull, 0, 4000);           // the size known
    frame(1 | 16, 2704373421ull, 0, 2704373422ull, 0, 8000);
    frame(1 | 16, 2704373422ull, 0, 2704373422ull, 0, 16);
    frame(0, 0, 0, 0, 0, 16);                              // ended, the window behind
    frame(2 | 8, 0, 0, 0, 0, 16);
    frame(8, 0, 0, 0, 0, 30000);                           // the build ended in front
    frame(4, 0, 0, 0, 0, 16);
    frame(4 | 32, 0, 0, 0, 0, 16);
    frame(1 | 16, ~0ull, 1, ~0ull, 0, 16);                 // the largest sizes
    write_seed("taskbar_rules", "install-build-failure", frames.data(), frames.size());
}

// The pace's facts: flags (open, in front, held; 64: the time taken modulo
// 3 s), then the milliseconds since the input last moved.
static void write_pacing_seeds()
{
    const uint8_t cases[][9] = {{3, 0, 0, 0, 0, 0, 0, 0, 0},
                                {3 | 64, 0xE7, 3, 0, 0, 0, 0, 0, 0},
                                {3 | 64, 0xE8, 3, 0, 0, 0, 0, 0, 0},
                                {7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                {3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                {1, 0, 0, 0, 0, 0, 0, 0, 0},
                                {2, 0, 0, 0, 0, 0, 0, 0, 0}};
    int n = 0;
    for (const auto& c : cases)
        write_seed("gamepad_pacing", "facts-" + std::to_string(n++), c, sizeof c);
}

// [SECTION] Description box, log names, progress, language

// The limit (two bytes), the line-end kind and width, the share of the rest
// that is the old text, then the old text and the new one.
static void write_description_seed(const std::string& name, uint16_t limit, uint8_t kind_and_width, uint8_t share,
                                   const std::string& rest)
{
    std::string seed;
    seed += (char)(limit & 0xFF);
    seed += (char)(limit >> 8);
    seed += (char)kind_and_width;
    seed += (char)share;
    write_text_seed("description_box", name, seed + rest);
}

static void write_description_seeds()
{
    // "\xC3\xA8" typed just before "\xC3\xA9" with one byte of room
    write_description_seed("e-grave-before-e-acute", 5, 0, 102, "x\xC3\xA9yx\xC3\xA8\xC3\xA9y");
    // stray continuation bytes with a line that fits one character
    write_description_seed("stray-continuation-bytes", 4095, 1 << 2, 0, "\xA6\xA6");
    // a line end one byte past the start, inside the first character
    write_description_seed("line-end-inside-a-character", 4095, 1, 0, "\xC3\xA9xyz");
    const std::string text =
        "A m\xC3\xBAsica some na \xC3\xBAltima batalha.\nO jogo trava depois da segunda luta, "
        "sempre no mesmo lugar.";
    write_description_seed("portuguese-words", 60, 12 << 2, 128, text + text);
    write_description_seed("anywhere-line-ends", 4095, 3, 64, text);
}

// A logs folder's names, separated by zero bytes.
static std::string folder_of(const std::vector<std::string>& names)
{
    std::string folder;
    for (const std::string& name : names)
        folder += (folder.empty() ? "" : std::string(1, '\0')) + name;
    return folder;
}

static void write_log_name_seeds()
{
    // FF and two bytes: any code unit (here U+00E9 and U+4E2D)
    const std::string e_acute = std::string("\xFF\xE9") + '\0';
    const std::vector<std::vector<std::string>> folders = {
        {"torvane_a.log", "torvane_b.log", "torvane_c.log", "torvane_c.dmp"},
        {"Torvane_x.log", "torvane_x.LOG", "other.log", "torvane.log", "torvane_.log", "torvane_x.log."},
        {"torvane_2024-03-07_21-05-09.log", "torvane_2024-03-07_21-05-10.log", "torvane_" + e_acute + ".log",
         "torvane_\xFF\x2D\x4E.log"},
        {"torvane_1.log", "torvane_1.log", "..", ".log", "torvane_a.b.log", "torvane_only"},
    };
    int n = 0;
    for (const std::vector<std::string>& folder : folders)
        write_text_seed("log_names", "folder-" + std::to_string(n++), folder_of(folder));
}

// The total, then steps of clock, count move and amount (5 bytes each).
static void write_progress_seed(const std::string& name, uint64_t total,
                                const std::vector<std::array<uint8_t, 5>>& steps)
{
    std::vector<uint8_t> seed;
    for (int i = 0; i < 8; ++i)
        seed.push_back((uint8_t)(total >> (8 * i)));
    for (const auto& step : steps)
        seed.insert(seed.end(), step.begin(), step.end());
    write_seed("progress_rules", name, seed.data(), seed.size());
}

static void write_progress_seeds()
{
    // 40 MiB/s for 12 s, observed every 100 ms, over an image of 3276 MiB
    std::vector<std::array<uint8_t, 5>> steady(120, {25, 4, 0x00, 0x00, 0x40});
    write_progress_seed("steady-image-copy", 3276ull << 20, steady);
    // a download whose server named no size, then one that named the largest
    write_progress_seed("no-content-length", 0, std::vector<std::array<uint8_t, 5>>(8, {200, 4, 0, 0, 1}));
    std::vector<std::array<uint8_t, 5>> crawl(12, {0x90, 4, 1, 0, 0});
    write_progress_seed("largest-content-length", ~0ull, crawl);
    // stalls, a count past the total, the clock going back
    write_progress_seed("stall-past-the-end-and-back", 64ull << 20,
                        {{25, 4, 0, 0, 0x10},
                         {0x9F, 0, 0, 0, 0},
                         {0x9F, 0, 0, 0, 0},
                         {25, 2, 0, 0, 0},
                         {0xFF, 1, 0, 0, 0x01},
                         {25, 3, 0xFF, 0xFF, 0xFF}});
}

static void write_language_seeds()
{
    struct language_seed {
        const char* name;
        uint32_t ui, lcid;
        int32_t choice;
    };
    const language_seed seeds[] = {
        {"brazil-automatic", 0x0416, 0x0416, 0},          {"portugal-automatic", 0x0816, 0x0816, 0},
        {"english-ui-brazil-format", 0x0409, 0x0416, 0},  {"brazil-chosen-english", 0x0416, 0x0416, 2},
        {"english-chosen-portuguese", 0x0409, 0x0409, 1}, {"choice-of-7", 0x0409, 0x0416, 7},
        {"choice-of-minus-1", 0x0416, 0x0409, -1},        {"sort-bits", 0x00010416, 0x00050409, 0},
    };
    for (const language_seed& seed : seeds) {
        uint8_t bytes[12];
        memcpy(bytes, &seed.ui, 4);
        memcpy(bytes + 4, &seed.lcid, 4);
        memcpy(bytes + 8, &seed.choice, 4);
        write_seed("localization_rules", seed.name, bytes, sizeof bytes);
    }
}

static void write_write_failure_seeds()
{
    const char* const seeds[][2] = {
        {"refused-folder", "cannot write in C:\\Program Files\\Project Quillmar: access denied (the launcher's folder)"},
        {"full-disk", "cannot write in D:\\Q\\game.partial: the disk is full (3758096384 bytes needed, 12 bytes free)"},
        {"in-use", "cannot write D:\\Q\\settings.ini: the file is open in another program"},
        {"move", "cannot move D:\\Q\\game: access denied (the launcher's folder)"},
        {"system-text", "cannot write D:\\Q\\a.bin: Data error: see (x). (error 23)"},
        {"too-long", "cannot write D:\\Q\\a.bin: the path is too long"},
        {"no-record", "cannot write next to the launcher (its path is too long)"},
    };
    for (const auto& seed : seeds)
        write_seed("write_failure", seed[0], seed[1], strlen(seed[1]));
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
    write_recipe_seeds();
    write_probe_seeds();
    write_text_seeds();
    write_write_failure_seeds();
    write_settings_record_seeds();
    write_gamepad_seeds();
    write_description_seeds();
    write_log_name_seeds();
    write_progress_seeds();
    write_language_seeds();
    write_activity_seeds();
    write_taskbar_seeds();
    write_pacing_seeds();
    return failures == 0 ? 0 : 1;
}
