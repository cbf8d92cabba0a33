// Verify and Repair of the installed game files: the manifest the install
// writes, a table of damages on a real installed tree and what verify names,
// the repair of each byte for byte, the disc image that is refused, an old
// install without a manifest, and a repair killed part way through.
#include "child_processes.h"
#include "install/disc_image.h"
#include "install/file_digest.h"
#include "install/game_files.h"
#include "install/game_manifest.h"
#include "install/install_job.h"
#include "install/xdvdfs.h"
#include "job_gate.h"
#include "launcher_window.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "test_files.h"
#include "xdvdfs_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <windows.h>

namespace {

// The game as the tests install it: a multi-piece file, small files in
// folders, an empty file, a name Windows reserves.
std::vector<tree_item> game_tree(uint32_t seed = 1)
{
    // Each file takes its own offset from seed, so no two non-empty files are built from the same
    // seed. Seeds 1 and 50 give the same names and sizes with different bytes (1 to 10 against 50
    // to 59), which lets a test make an image that differs only in content.
    return {
        tree_file("default.xex", pattern_bytes(3 * 1024 * 1024 + 123, seed)),
        tree_directory("data", {tree_file("levels.pak", pattern_bytes(2 * 1024 * 1024, seed + 1)),
                                tree_file("small.bin", pattern_bytes(700, seed + 2)),
                                tree_file("readonly.bin", pattern_bytes(5000, seed + 3)),
                                tree_file("readonly_intact.bin", pattern_bytes(4000, seed + 4)),
                                tree_file("locked.bin", pattern_bytes(3000, seed + 5)), tree_file("empty.bin", ""),
                                tree_file("grown.bin", pattern_bytes(2500, seed + 9))}),
        tree_directory("media", {tree_file("intro.wmv", pattern_bytes(1024 * 1024, seed + 6)),
                                 tree_file("CON", pattern_bytes(64, seed + 7)),
                                 tree_directory("voice", {tree_file("line.wav", pattern_bytes(900, seed + 8))})}),
    };
}

// A launcher folder with a game installed from an image, saves beside it,
// and files the build and a mod added to the game folder.
struct installed_game {
    // The scratch folder that holds the image, the userdata folder and the game folder side by
    // side.
    std::wstring base;
    std::wstring image;
    // Keyed by path relative to the game folder. Folders are listed too, with the text "<dir>" in
    // place of bytes, so code that counts files has to skip them.
    std::map<std::wstring, std::string> expected;  // the image's files as installed
    std::wstring game() const { return path_join(base, L"game"); }
    std::wstring file(const wchar_t* relative) const { return path_join(game(), relative); }
};

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a function that returns void.
// A failed step is therefore reported, but the caller still gets the layout and runs on with it.
installed_game install_game(const std::wstring& name, uint32_t seed = 1)
{
    installed_game layout;
    layout.base = make_scratch_folder(name);
    layout.image = path_join(layout.base, L"torvane.iso");
    EXPECT_EQ(write_tree_image_file(layout.image, game_tree(seed)), "");
    // Worked out from the same tree and seed that made the image, not read back from disk, so a
    // wrong install cannot become the expected state.
    layout.expected = expected_tree(game_tree(seed));
    std::string error;
    EXPECT_TRUE(install_game_from_image(layout.image, layout.base, nullptr, error)) << error;
    // The save, the built program and the mod are written only after the install. None of them is
    // in expected, and tests use them to see that verify and repair leave alone what the image did
    // not bring.
    EXPECT_TRUE(write_file_making_folders(path_join(layout.base, L"userdata\\content\\save1.dat"), "my progress"));
    EXPECT_TRUE(write_whole_file(layout.file(L"Torvane.exe"), "built here"));
    EXPECT_TRUE(write_file_making_folders(layout.file(L"mods\\better.pak"), "a mod"));
    return layout;
}

// Changes the read-only bit and keeps the file's other attributes. Gives false when the file is
// missing, since its attributes cannot be read then.
bool set_read_only(const std::wstring& path, bool on)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           SetFileAttributesW(path.c_str(), on ? (attributes | FILE_ATTRIBUTE_READONLY)
                                               : (attributes & ~FILE_ATTRIBUTE_READONLY)) != FALSE;
}

// The game double, started with a file of the game held open without sharing.
struct locking_process {
    // Members are destroyed in reverse order after the destructor's stop(), so the environment
    // variables are put back last, once the process has ended.
    scoped_environment environment;
    held_event hold;
    started_process process;
    std::wstring record;

    // Gives true only once the double has reported that it holds the lock. Returning as soon as
    // the process starts would let a verify read the file before it is locked.
    bool start(const std::wstring& folder, const std::wstring& file)
    {
        record = path_join(folder, L"lock-record.txt");
        // The three variables must be set before the program starts, because a Windows process
        // gets its environment when it is created.
        environment.set(L"QUILLMAR_GAME_RECORD", record);
        environment.set(L"QUILLMAR_GAME_HOLD", hold.name);
        environment.set(L"QUILLMAR_GAME_LOCK", file);
        const std::wstring program = test_double(L"Torvane.exe");
        if (program.empty())
            return false;
        process = start_program(program, L"", folder);
        // Waits up to 30 seconds for one "game locking" record in the file named by the first
        // variable.
        std::vector<double_record> records;
        return process.process != nullptr && wait_for_records(record, "game locking", 1, 30000, records);
    }
    // Releases the event first so that the double can exit by itself, waits up to 30 seconds, then
    // ends the process whatever the wait gave. The damage test calls this and the destructor calls
    // it again, so it has to work on a process that has already ended or was never started.
    void stop()
    {
        hold.release();
        DWORD code = 0;
        wait_for_exit(process, 30000, code);
        end_process(process);
    }
    ~locking_process() { stop(); }
};

// The tests compare these words literally, for example "data\\locked.bin: unreadable", so a change
// here must be made in those strings too. The switch has no default, which lets a compiler warn
// when a new FileDamage value has no name.
std::string damage_name(FileDamage damage)
{
    switch (damage) {
    case FileDamage::Missing:
        return "missing";
    case FileDamage::WrongSize:
        return "wrong size";
    case FileDamage::WrongContent:
        return "wrong content";
    case FileDamage::Unreadable:
        return "unreadable";
    case FileDamage::FolderInTheWay:
        return "folder in the way";
    }
    return "?";
}

// "path: damage" per line, sorted, for comparing what verify named.
std::string named(const std::vector<damaged_file>& files)
{
    // Sorting makes the text independent of the order in which files were checked, so a result can
    // be compared with a list built in any order. An empty list gives an empty string, which is
    // how tests say "no damage".
    std::vector<std::string> lines;
    for (const damaged_file& file : files)
        lines.push_back(file.relative_path + ": " + damage_name(file.damage));
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Every file the image put in the game folder, compared with the image; the
// first difference, or empty.
std::string game_difference(const installed_game& layout)
{
    // Only paths the image brought are kept, so the manifest, the built program and mods do not
    // count as differences. An image file that is gone stays out of actual and so still differs
    // from expected. Leftover copies are filtered out as well, which is why tests also call
    // aside_files.
    std::map<std::wstring, std::string> actual;
    for (const auto& [path, bytes] : list_tree(layout.game()))
        if (layout.expected.count(path) != 0)
            actual[path] = bytes;
    return tree_difference(actual, layout.expected);
}

// Files a repair left beside the ones it wrote.
std::vector<std::wstring> aside_files(const std::wstring& folder)
{
    // Looks through the whole tree for names that end in the suffix. The length test comes first
    // because the subtraction after it is unsigned: a path shorter than the suffix would wrap to a
    // huge position and compare would throw.
    std::vector<std::wstring> found;
    for (const auto& [path, bytes] : list_tree(folder))
        if (path.size() > wcslen(repair_aside_suffix) &&
            path.compare(path.size() - wcslen(repair_aside_suffix), std::wstring::npos, repair_aside_suffix) == 0)
            found.push_back(path);
    return found;
}

// Whether a file directly in folder is being written aside; cheap enough to
// poll every millisecond.
bool writing_aside_in(const std::wstring& folder)
{
    // Asks Windows for the first name that matches "*" plus the suffix, without listing the tree
    // or reading any file. Subfolders are not searched, so the file being waited for must lie
    // directly in folder.
    WIN32_FIND_DATAW found = {};
    const HANDLE search = FindFirstFileW(path_join(folder, std::wstring(L"*") + repair_aside_suffix).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    // A search handle is closed with FindClose, not CloseHandle.
    FindClose(search);
    return true;
}

}  // namespace

// [SECTION] The manifest

TEST(GameManifest, InstallWritesItFromTheBytesItWrote)
{
    const installed_game layout = install_game(L"manifest-install");
    GameManifest manifest;
    std::string error;
    ASSERT_EQ(read_game_manifest(layout.game(), manifest, error), ManifestRead::Found) << error;

    // Every file of the image, and nothing the build or a mod added.
    std::map<std::string, uint64_t> sizes;
    // Comparing two maps of path to size finds a missing file, an extra one and a wrong size in a
    // single check.
    for (const manifest_file& file : manifest.files)
        sizes[file.relative_path] = file.size;
    std::map<std::string, uint64_t> wanted;
    // The manifest lists files only, so the "<dir>" entries are left out here. Empty files stay
    // in, with size 0.
    for (const auto& [path, bytes] : layout.expected)
        if (bytes != "<dir>")
            wanted[narrow(path)] = bytes.size();
    EXPECT_EQ(sizes, wanted);

    // The same list as hashing the image itself gives, and the image's identity.
    DiscImage image;
    ASSERT_TRUE(open_disc_image(layout.image, image, error)) << error;
    // The fingerprint and size recorded at install must equal those taken from the image now,
    // since a later repair uses them to tell whether it was given the same image.
    EXPECT_EQ(manifest.image_fingerprint, disc_image_fingerprint(image));
    EXPECT_EQ(manifest.image_size, image.context.image_size);
    // The manifest holds the path as UTF-8 and in absolute form, so that a repair run from another
    // current folder still finds the image.
    EXPECT_EQ(utf8_to_wide(manifest.image_path), absolute_path(layout.image));

    // Every digest is what the standard tool gives for the file on disk.
    // (The host's path is made from the folder's: Windows reads a last part
    // such as CON as a device.)
    const std::wstring out = path_join(layout.base, L"b3sum.txt");
    const std::string game = unix_path(layout.game());
    ASSERT_FALSE(game.empty());
    for (const manifest_file& file : manifest.files) {
        SCOPED_TRACE(file.relative_path);
        std::string relative = file.relative_path;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        // With --no-names the tool prints just the digest and a line end, which is why the
        // comparison below adds "\n" to the listed digest. The manifest keeps backslashes, hence
        // the change to forward slashes for the host.
        ASSERT_TRUE(run_host_command("/usr/bin/b3sum --no-names '" + game + "/" + relative + "' > " + unix_path(out)))
            << "b3sum did not run";
        std::string printed;
        ASSERT_TRUE(read_whole_file(out, printed));
        EXPECT_EQ(printed, file.digest + "\n");
    }
}

// An image file with one of the manifest's names could overwrite the manifest during extraction,
// and one ending in the aside suffix would be deleted as a killed repair's leftover. The name
// check has to refuse all three.
TEST(GameManifest, NoImageNameCanTakeItsName)
{
    // The names as the image would hold them: narrow bytes of the wide name.
    for (const std::wstring& name : {std::wstring(game_manifest_name), std::wstring(game_manifest_partial_name),
                                     std::wstring(L"a.bin") + repair_aside_suffix}) {
        const std::string bytes = wide_to_utf8(name);
        EXPECT_FALSE(is_safe_image_name(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << bytes;
    }
}

// The launcher's notes are named as Explorer shows them plainly: printable
// characters only, no DEL, and still no name an image can hold.
TEST(GameManifest, TheLaunchersNotesHavePlainNames)
{
    for (const std::wstring& name :
         {std::wstring(game_manifest_name), std::wstring(game_manifest_partial_name),
          std::wstring(last_check_note_name), std::wstring(L"a.bin") + repair_aside_suffix}) {
        const std::string bytes = wide_to_utf8(name);
        // Refuses the control characters below 0x20 and the range 0x7F to 0x9F, which is DEL and
        // the second block of controls. A space, 0x20, passes.
        for (const wchar_t c : name)
            EXPECT_TRUE(c >= 0x20 && (c < 0x7F || c > 0x9F)) << bytes << " holds the character " << (unsigned)c;
        EXPECT_FALSE(is_safe_image_name(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << bytes;
    }
}

// An install of an earlier launcher keeps its notes under the earlier names
// (with DEL): its manifest and last check are read, what its killed repair
// left aside is removed, and once new notes are written the earlier ones go.
TEST(GameFiles, AnEarlierLaunchersNotesAreReadAndReplaced)
{
    const installed_game layout = install_game(L"earlier-names");
    // Renaming the manifest the install just wrote gives a file with current content under the
    // earlier name, so this test is about names and not about an earlier format.
    ASSERT_TRUE(MoveFileW(layout.file(game_manifest_name).c_str(), layout.file(earlier_game_manifest_name).c_str()));
    const std::string earlier_check = "2026-12-19 06:03 UTC verify: all 3 game files intact";
    ASSERT_TRUE(write_whole_file(layout.file(earlier_last_check_note_name), earlier_check + "\r\n"));
    const std::wstring leftover = layout.file(L"data\\levels.pak") + earlier_repair_aside_suffix;
    ASSERT_TRUE(write_whole_file(leftover, pattern_bytes(70000, 9)));
    // The note is stored with a line end, and the reader gives it back without one.
    EXPECT_EQ(last_game_files_check(layout.game()), earlier_check);

    GameFilesResult result;
    // No image is passed, so this check can only work from the manifest under its earlier name.
    ASSERT_TRUE(verify_game_files(layout.game(), L"", nullptr, result));
    EXPECT_EQ(result.problem, GameFilesProblem::None) << result.error_text;
    // An empty damage list alone would also come from a check that listed nothing, so the count
    // shows that the manifest was really read.
    EXPECT_GT(result.files_listed, 0u);
    EXPECT_EQ(named(result.damaged), "");
    EXPECT_FALSE(path_exists(leftover)) << "the earlier repair's leftover was kept";
    // Verify writes its own note under the present name and takes the earlier one away, so two
    // notes never compete for being the last check.
    EXPECT_TRUE(path_exists(layout.file(last_check_note_name)));
    EXPECT_FALSE(path_exists(layout.file(earlier_last_check_note_name)));
    EXPECT_NE(last_game_files_check(layout.game()).find("verify: all "), std::string::npos);

    GameManifest manifest;
    std::string error;
    ASSERT_EQ(read_game_manifest(layout.game(), manifest, error), ManifestRead::Found) << error;
    // Writing back what was read is enough to move the manifest to its present name: the write
    // creates the new file and removes the earlier one.
    ASSERT_TRUE(write_game_manifest(layout.game(), manifest, error)) << error;
    EXPECT_TRUE(path_exists(layout.file(game_manifest_name)));
    EXPECT_FALSE(path_exists(layout.file(earlier_game_manifest_name)));
    EXPECT_EQ(game_difference(layout), "");
}

TEST(GameManifest, DamagedTextIsRefused)
{
    // A small manifest with two files, one of them of size 0. The fingerprint is in upper case and
    // the digests are in lower case, and the letter-case rows in the table below rely on that
    // difference.
    GameManifest manifest;
    manifest.image_path = "C:\\Games\\torvane.iso";
    manifest.image_size = 1234;
    manifest.image_fingerprint = std::string(64, 'A');
    manifest.files.push_back({"data\\a.bin", 10, std::string(64, 'b')});
    manifest.files.push_back({"data\\b.bin", 0, std::string(64, 'c')});
    const std::string good = format_manifest(manifest);
    GameManifest back;
    std::string error;
    // The undamaged text must parse first. Otherwise a parser that refused everything would pass
    // all the cases below.
    ASSERT_TRUE(parse_manifest(good, back, error)) << error;
    EXPECT_EQ(back.files.size(), 2u);
    EXPECT_EQ(back.image_path, manifest.image_path);

    // Copies the good text and replaces the first match of from. That text must occur in it: find
    // would otherwise give npos and replace would throw.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct damaged_case {
        const char* name;
        std::string text;
    };
    // Each row breaks one rule of the format: the file count must equal the lines that follow, a
    // path must stay inside the game folder and appear once, and a number has a single spelling.
    // "DATA\\A.bin" counts as a repeat because Windows treats names that differ only in letter
    // case as the same file. The last count, 99999999999, does not fit in 32 bits.
    const damaged_case cases[] = {
        {"cut short", good.substr(0, good.size() - 5)},
        {"one file more than it lists", good + std::string(64, 'c') + "\t1\tc.bin\r\n"},
        {"a count larger than its lines", with("files\t2", "files\t3")},
        {"a path that climbs out", with("data\\a.bin", "..\\..\\Windows\\a.bin")},
        {"a drive path", with("data\\a.bin", "C:\\a.bin")},
        {"an empty component", with("data\\a.bin", "data\\\\a.bin")},
        {"a digest in upper case", with(std::string(64, 'b'), std::string(64, 'B'))},
        {"a fingerprint in lower case", with(std::string(64, 'A'), std::string(64, 'a'))},
        {"another digest rule", with("digest\tblake3", "digest\tsha256 of 1 MiB pieces")},
        {"a path listed twice", with("data\\b.bin", "data\\a.bin")},
        {"a path listed twice in another letter case", with("data\\b.bin", "DATA\\A.bin")},
        {"a size that is not a number", with("\t10\t", "\t1x\t")},
        {"a size with a leading zero", with("\t10\t", "\t010\t")},
        {"a huge file count", with("files\t2", "files\t99999999999")},
    };
    for (const damaged_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the text left by the case before cannot satisfy the comparison below.
        error.clear();
        EXPECT_FALSE(parse_manifest(c.text, back, error));
        EXPECT_EQ(error, manifest_damaged_text);
    }
}

TEST(GameManifest, AnEarlierFormatReadsAsNone)
{
    // A well-formed text of format 1 with one file. It must read as no manifest, not as a damaged
    // one, because the install is sound and a new list can be made from its image.
    const std::wstring folder = make_scratch_folder(L"manifest-version-1");
    const std::string digest(64, 'A');
    ASSERT_TRUE(write_whole_file(path_join(folder, game_manifest_name),
                                 "Project Quillmar game files 1\r\ndigest\tsha256 of 1 MiB pieces\r\n"
                                 "image\tC:\\Games\\torvane.iso\r\nimage size\t4096\r\nimage fingerprint\t" +
                                     digest + "\r\nfiles\t1\r\n" + digest + "\t4096\tdefault.xex\r\n"));
    GameManifest manifest;
    std::string error;
    EXPECT_EQ(read_game_manifest(folder, manifest, error), ManifestRead::Missing);
    EXPECT_EQ(error, manifest_missing_text);
    // Nothing from the earlier text may leak into the result, as its digests follow another rule.
    EXPECT_TRUE(manifest.files.empty());
}

// The fingerprint's plan over the sizes an image can have: the descriptor's
// sector first, then samples from the image's first byte to its last, evenly
// apart, each inside the image where the image can hold one.
TEST(GameManifest, FingerprintSamplesSpanTheWholeImageEvenly)
{
    const uint64_t sample = fingerprint_sample_size;
    // Sizes around one sample and around 16 samples test the edges, and the largest 64-bit value
    // tests that the arithmetic for the positions does not overflow.
    const std::vector<uint64_t> sizes = {0,          1,          sample - 1,           sample,
                                         sample + 1, 15 * sample + 7, 16 * sample, 2704373422ull,
                                         7838695424ull, ~0ull};
    for (const uint64_t base : {0ull, 0x2080000ull, 0xFD90000ull}) {
        for (const uint64_t size : sizes) {
            SCOPED_TRACE("base " + std::to_string(base) + ", size " + std::to_string(size));
            const std::vector<uint64_t> offsets = fingerprint_sample_offsets(size, base);
            ASSERT_EQ(offsets.size(), fingerprint_sample_count);
            // This position depends on base alone. For an image of size 0 with base 0 it is 65536,
            // past the end, so whoever reads the samples has to accept an offset outside the
            // image.
            EXPECT_EQ(offsets[0], base + 0x10000);
            EXPECT_EQ(offsets[1], 0u);
            // An image no larger than one sample gives 0 here, and since the offsets never fall,
            // all samples but the first then start at 0.
            const uint64_t last = size > sample ? size - sample : 0;
            EXPECT_EQ(offsets.back(), last) << "the last sample ends at the image's last byte";
            // The gaps are measured from index 2, between offsets 1 and 2, because offset 0 is the
            // descriptor's and stands outside the even row.
            uint64_t smallest_gap = ~0ull, largest_gap = 0;
            for (size_t i = 2; i < offsets.size(); ++i) {
                ASSERT_GE(offsets[i], offsets[i - 1]);
                smallest_gap = std::min(smallest_gap, offsets[i] - offsets[i - 1]);
                largest_gap = std::max(largest_gap, offsets[i] - offsets[i - 1]);
            }
            // Whole-number division may make neighbouring gaps differ by one byte. Ten bytes split
            // into four gaps, for instance, give the positions 0, 2, 5, 7 and 10, with gaps of 2
            // and 3.
            EXPECT_LE(largest_gap - smallest_gap, 1u) << "samples evenly apart";
            // The even row has one sample fewer than the total; call that n. At a size of n
            // samples the last one starts at n - 1 samples, so the n - 1 gaps are one sample each
            // and the samples lie end to end. Below that size they must overlap.
            if (size >= (fingerprint_sample_count - 1) * sample) {
                EXPECT_GE(smallest_gap, sample - 1) << "large images: samples do not overlap";
            }
        }
    }
}

// [SECTION] Verify and Repair

TEST(GameFiles, VerifyNamesExactlyTheDamageAndRepairRestoresEachByte)
{
    installed_game layout = install_game(L"damage");
    const std::map<std::wstring, std::string> outside_before = {{L"Torvane.exe", "built here"},
                                                                {L"mods\\better.pak", "a mod"}};
    const std::map<std::wstring, std::string> saves_before = list_tree(path_join(layout.base, L"userdata"));

    {
        GameFilesResult result;
        // A true return says only that the work was not cancelled. Whether it could be done is in
        // result.problem, and what it found is in result.damaged.
        ASSERT_TRUE(verify_game_files(layout.game(), L"", nullptr, result));
        EXPECT_EQ(result.problem, GameFilesProblem::None) << result.error_text;
        EXPECT_EQ(named(result.damaged), "") << "an intact install";
        // One file at the top, seven in data, two in media and one in media\\voice. Folders, the
        // built program and the mod are not counted.
        EXPECT_EQ(result.files_listed, 11u);
    }

    // Declared before the table because a lambda in it holds a reference to it. If an ASSERT ends
    // the test early, the destructor lets go of the locked file and ends the process.
    locking_process locker;
    struct damage_case {
        const char* name;
        const wchar_t* path;
        FileDamage named_as;
        std::function<bool(const std::wstring& path)> damage;
    };
    // Each row damages a different file, so all eight kinds can be present at once and a single
    // verify has to tell them apart.
    const damage_case cases[] = {
        {"one byte changed in the second piece", L"default.xex", FileDamage::WrongContent,
         [](const std::wstring& path) {
             std::string bytes;
             // The changed byte lies just past the first MiB and the size stays the same, so
             // neither a size check nor a hash of the first piece alone would find it.
             return read_whole_file(path, bytes) && (bytes[1024 * 1024 + 7] ^= 1, write_whole_file(path, bytes));
         }},
        {"a file truncated", L"data\\levels.pak", FileDamage::WrongSize,
         [](const std::wstring& path) {
             std::string bytes;
             return read_whole_file(path, bytes) && write_whole_file(path, bytes.substr(0, 1000));
         }},
        {"a file grown past its size, its first bytes intact", L"data\\grown.bin", FileDamage::WrongSize,
         [](const std::wstring& path) {
             std::string bytes;
             // The file goes from 2500 to 2504 bytes. Hashing only the listed 2500 bytes would
             // find nothing wrong, so the size itself has to be compared.
             return read_whole_file(path, bytes) && write_whole_file(path, bytes + "more");
         }},
        {"a file deleted", L"data\\small.bin", FileDamage::Missing,
         [](const std::wstring& path) { return DeleteFileW(path.c_str()) != FALSE; }},
        {"a folder where a file was", L"media\\intro.wmv", FileDamage::FolderInTheWay,
         [](const std::wstring& path) { return DeleteFileW(path.c_str()) && CreateDirectoryW(path.c_str(), nullptr); }},
        {"a read-only file with a byte changed", L"data\\readonly.bin", FileDamage::WrongContent,
         [](const std::wstring& path) {
             std::string bytes;
             // The byte is changed before the attribute is set, since a read-only file cannot be
             // opened for writing. The repair then has to replace a file that is still read-only.
             return read_whole_file(path, bytes) && (bytes[10] ^= 0x40, write_whole_file(path, bytes)) &&
                    set_read_only(path, true);
         }},
        {"a folder deleted with the file in it", L"media\\voice\\line.wav", FileDamage::Missing,
         [](const std::wstring& path) {
             // The whole voice folder goes, so the repair has to make the folder again before it
             // can put the file back.
             remove_completely(parent_path(path));
             return !path_exists(parent_path(path));
         }},
        {"a file locked by another process", L"data\\locked.bin", FileDamage::Unreadable,
         [&locker, &layout](const std::wstring& path) { return locker.start(layout.base, path); }},
    };
    std::vector<damaged_file> expected;
    for (const damage_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops the test if a damage fails, because the list of expected names would then be wrong
        // for everything after it.
        ASSERT_TRUE(c.damage(layout.file(c.path))) << "the damage could not be made";
        expected.push_back({narrow(c.path), c.named_as});
    }
    // Not damage: a read-only file whose bytes are right, and a reserved name.
    ASSERT_TRUE(set_read_only(layout.file(L"data\\readonly_intact.bin"), true));

    GameFilesResult result;
    ASSERT_TRUE(verify_game_files(layout.game(), L"", nullptr, result));
    EXPECT_EQ(result.problem, GameFilesProblem::None) << result.error_text;
    EXPECT_EQ(named(result.damaged), named(expected));

    // Repair while the lock holds: all but the locked file.
    ASSERT_TRUE(repair_game_files(layout.game(), L"", nullptr, result));
    EXPECT_EQ(result.problem, GameFilesProblem::None) << result.error_text;
    // Eight files are damaged and one is locked, so seven are repaired.
    EXPECT_EQ(result.repaired, expected.size() - 1);
    // After a repair, damaged holds what is still wrong and not what was found at the start. The
    // earlier verify's entries in the same result object must be gone.
    EXPECT_EQ(named(result.damaged), "data\\locked.bin: unreadable\n");

    // Its bytes were never wrong: once the other process lets go, it reads
    // as intact and a second repair has nothing left to do.
    locker.stop();
    ASSERT_TRUE(repair_game_files(layout.game(), L"", nullptr, result));
    EXPECT_EQ(result.problem, GameFilesProblem::None) << result.error_text;
    // Reading the file again was enough. Had the repair counted it as repaired, it would have
    // rewritten a file whose bytes were right.
    EXPECT_EQ(result.repaired, 0u);
    EXPECT_EQ(named(result.damaged), "");

    EXPECT_EQ(game_difference(layout), "");
    for (const auto& [path, bytes] : outside_before) {
        std::string now;
        EXPECT_TRUE(read_whole_file(layout.file(path.c_str()), now) && now == bytes) << narrow(path) << " was touched";
    }
    EXPECT_EQ(tree_difference(list_tree(path_join(layout.base, L"userdata")), saves_before), "");
    EXPECT_TRUE(aside_files(layout.game()).empty());
    // The note describes the latest run only, so it shows the second repair's 0 and not the seven
    // files of the first.
    const std::string check = last_game_files_check(layout.game());
    EXPECT_NE(check.find("repair: 0 repaired, all 11 game files intact"), std::string::npos) << check;
    // Windows refuses to delete a read-only file, so the attribute comes off again once the checks
    // are done.
    set_read_only(layout.file(L"data\\readonly_intact.bin"), false);
}

TEST(GameFiles, RepairRefusesAnotherImageAndAsksWhenItsImageIsGone)
{
    const installed_game layout = install_game(L"wrong-image");
    // Gives the repair something to do, so that an image accepted by mistake would show up as a
    // restored file.
    ASSERT_TRUE(DeleteFileW(layout.file(L"data\\small.bin").c_str()));
    const std::wstring other = path_join(layout.base, L"other.iso");
    ASSERT_EQ(write_tree_image_file(other, game_tree(50)), "");
    const std::map<std::wstring, std::string> before = list_game_tree(layout.game());

    GameFilesResult result;
    // Being refused is still a finished run: the call gives true and the refusal is in
    // result.problem.
    ASSERT_TRUE(repair_game_files(layout.game(), other, nullptr, result));
    EXPECT_EQ(result.problem, GameFilesProblem::WrongImage);
    EXPECT_EQ(tree_difference(list_game_tree(layout.game()), before), "") << "the wrong image changed the game";

    // The image the game came from has moved: the player is asked for it.
    const std::wstring moved = path_join(layout.base, L"moved.iso");
    // The path in the manifest now leads nowhere, while the image itself is unchanged and can be
    // picked from its new place.
    ASSERT_TRUE(MoveFileW(layout.image.c_str(), moved.c_str()));
    ASSERT_TRUE(repair_game_files(layout.game(), L"", nullptr, result));
    EXPECT_EQ(result.problem, GameFilesProblem::ImageNeeded);
    // The result carries the path from the manifest, so the player can be told which image is
    // wanted.
    EXPECT_EQ(utf8_to_wide(result.image_path), absolute_path(layout.image));

    // Picked from its new place, it repairs.
    ASSERT_TRUE(repair_game_files(layout.game(), moved, nullptr, result));
    EXPECT_EQ(result.problem, GameFilesProblem::None) << result.error_text;
    EXPECT_EQ(result.repaired, 1u);
    EXPECT_EQ(game_difference(layout), "");
}

TEST(GameFiles, AnOldInstallWithoutManifestIsCheckedAgainstItsImage)
{
    installed_game layout = install_game(L"old-install");
    ASSERT_TRUE(DeleteFileW(path_join(layout.game(), game_manifest_name).c_str()));
    std::string bytes;
    ASSERT_TRUE(read_whole_file(layout.file(L"data\\levels.pak"), bytes));
    // Flips one bit and keeps the size, so only a comparison of contents with the image can name
    // this file.
    bytes[5] ^= 1;
    ASSERT_TRUE(write_whole_file(layout.file(L"data\\levels.pak"), bytes));

    GameFilesResult result;
    // Without a manifest and without an image there is nothing to compare with, and verify must
    // say so instead of reporting an intact game.
    ASSERT_TRUE(verify_game_files(layout.game(), L"", nullptr, result));
    EXPECT_EQ(result.problem, GameFilesProblem::NoManifest);

    // Given the image, verify builds the list from it, writes it as the manifest and checks the
    // folder against it. The damaged levels.pak does not make the folder count as another image's.
    ASSERT_TRUE(verify_game_files(layout.game(), layout.image, nullptr, result));
    EXPECT_EQ(result.problem, GameFilesProblem::None) << result.error_text;
    EXPECT_TRUE(result.manifest_written);
    EXPECT_EQ(named(result.damaged), "data\\levels.pak: wrong content\n");

    // The manifest made from the image serves every later check and repair.
    ASSERT_TRUE(repair_game_files(layout.game(), L"", nullptr, result));
    EXPECT_EQ(result.problem, GameFilesProblem::None) << result.error_text;
    EXPECT_EQ(result.repaired, 1u);
    EXPECT_EQ(game_difference(layout), "");
}

TEST(GameFiles, CancelStopsTheCheckAndTheRepairLeavesWholeFiles)
{
    installed_game layout = install_game(L"cancel");
    // A missing file gives the repair real work. If it ignored the cancel, default.xex would be
    // back and the check below would fail.
    ASSERT_TRUE(DeleteFileW(layout.file(L"default.xex").c_str()));
    game_files_progress progress;
    // Set before either call, so both are asked to stop from the start. They answer with false,
    // which sets a cancel apart from a refusal or a finding.
    progress.cancel_requested = true;
    GameFilesResult result;
    EXPECT_FALSE(verify_game_files(layout.game(), L"", &progress, result));
    EXPECT_FALSE(repair_game_files(layout.game(), L"", &progress, result));
    EXPECT_FALSE(path_exists(layout.file(L"default.xex")));
    EXPECT_TRUE(aside_files(layout.game()).empty());
}

// A real repair process, killed while it writes a file aside: every file is
// as it was or repaired, never partial, and the next repair ends the work.
TEST(GameFiles, KillDuringRepairLeavesNoPartialFile)
{
    const std::wstring base = make_scratch_folder(L"repair-kill");
    const std::wstring image = path_join(base, L"big.iso");
    std::vector<tree_item> tree = {tree_file("default.xex", pattern_bytes(4096, 3))};
    // Of many pieces: its copy aside is held midway (the gate below).
    tree.push_back(tree_file("big.pak", pattern_bytes(96u << 20, 4)));
    // Twenty files of one piece each, beside big.pak with its 96 pieces of 1 MiB. The gate's
    // arithmetic further down depends on these numbers.
    for (int i = 0; i < 20; ++i)
        tree.push_back(tree_file("part" + std::to_string(i) + ".bin", pattern_bytes(20000, 10 + i)));
    ASSERT_EQ(write_tree_image_file(image, tree), "");
    std::string error;
    ASSERT_TRUE(install_game_from_image(image, base, nullptr, error)) << error;
    const std::wstring game = path_join(base, L"game");
    const std::map<std::wstring, std::string> good = expected_tree(tree);

    // Damage every file but default.xex: the repair works through all of them.
    std::map<std::wstring, std::string> damaged;
    for (const auto& [path, bytes] : good) {
        if (path == L"default.xex")
            continue;
        // One changed bit in the middle keeps the size. The damaged bytes are remembered so that,
        // after the kill, each file can be compared with both of its allowed states.
        std::string changed = bytes;
        changed[changed.size() / 2] ^= 0x20;
        ASSERT_TRUE(write_whole_file(path_join(game, path), changed));
        damaged[path] = changed;
    }

    // The launcher's reads pass through the check (a piece of each small
    // file, 96 of big.pak) and the repair's first pieces, then hold until the
    // kill: big.pak, the one file of many pieces, is then being written aside.
    const uint64_t check_pieces = 1 + 96 + 20;
    // The gate lets 145 reads through, 28 of them for the repair. If the small files come first
    // they use 20 and big.pak is held after 8 pieces; if big.pak comes first it is held after 28.
    // In either order it stops short of its 96.
    launcher_job_gate gate(check_pieces + 20 + 8);
    ASSERT_TRUE(gate.ok) << "the gate file could not be written";
    const std::wstring program = isolated_launcher(L"repair-kill-launcher");
    const std::wstring result_file = path_join(base, L"result.txt");
    // Kept in a string of its own because CreateProcessW may write into the command line buffer,
    // so a constant string must not be passed.
    std::wstring command_line =
        quoted_path(program) + L" --repair-game " + quoted_path(game) + L" " + quoted_path(result_file);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    ASSERT_TRUE(
        CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        << "cannot start " << narrow(command_line) << ": error " << GetLastError();
    // The thread handle is not used, so it is closed at once. The process handle passes to repair,
    // and end_process deals with it later.
    CloseHandle(started.hThread);
    started_process repair;
    repair.process = started.hProcess;
    repair.id = started.dwProcessId;
    // Polls every millisecond for up to 120 seconds. The search covers only the game folder
    // itself, which is enough because this image has no subfolders.
    const bool writing_aside = wait_until(
        120000, [&] { return writing_aside_in(game); }, 1);
    ASSERT_TRUE(writing_aside) << "no file was being written aside within 120 s";
    // TerminateProcess gives the launcher no chance to clean up, so the copy it was writing aside
    // stays behind, as after a crash.
    ASSERT_TRUE(TerminateProcess(repair.process, 9));
    DWORD code = 0;
    // Termination is only requested by the call above. The files can be read reliably once the
    // process has really ended and its handles are closed.
    ASSERT_TRUE(wait_for_exit(repair, 30000, code));
    end_process(repair);

    size_t repaired = 0;
    for (const auto& [path, bytes] : list_tree(game)) {
        if (good.count(path) == 0)
            continue;
        // The count is tested first so that the lookup with [] does not add an entry for
        // default.xex, which was never damaged. That file can pass only by being whole.
        const bool as_it_was = damaged.count(path) != 0 && bytes == damaged[path];
        const bool whole = bytes == good.at(path);
        EXPECT_TRUE(as_it_was || whole) << narrow(path) << " is neither as it was nor repaired";
        repaired += damaged.count(path) != 0 && whole ? 1 : 0;
    }
    // All 21 damaged files repaired would mean that the kill came too late and the test had shown
    // nothing.
    EXPECT_LT(repaired, damaged.size()) << "the repair had ended before the kill";

    GameFilesResult result;
    // This repair runs inside the test process, which the gate does not hold. It starts from the
    // half-finished state and must both complete the files and remove the copy left aside.
    ASSERT_TRUE(repair_game_files(game, L"", nullptr, result));
    EXPECT_EQ(result.problem, GameFilesProblem::None) << result.error_text;
    EXPECT_EQ(named(result.damaged), "");
    std::map<std::wstring, std::string> now;
    for (const auto& [path, bytes] : list_tree(game))
        if (good.count(path) != 0)
            now[path] = bytes;
    EXPECT_EQ(tree_difference(now, good), "");
    EXPECT_TRUE(aside_files(game).empty());
}

// [SECTION] Shapes, images and leftovers

// Shapes of image that a manifest must list exactly as the install wrote
// them: each installed and verified at once, over and over, so that a race
// between reading, hashing and writing shows.
TEST(GameManifest, EveryShapeVerifiesIntactRightAfterItsInstall)
{
    const auto numbered = [](const std::string& stem, int count, const std::string& content) {
        std::vector<tree_item> files;
        for (int i = 0; i < count; ++i)
            files.push_back(tree_file(stem + std::to_string(i), content));
        return files;
    };
    // Four folders, each with 300 empty files and four files of 2 MiB and 5 bytes, so 1200 files
    // without any data sit among 16 that take three pieces each.
    std::vector<tree_item> empties_between = {tree_file("default.xex", pattern_bytes(5000, 1))};
    for (int d = 1; d <= 4; ++d) {
        std::vector<tree_item> folder = numbered("empty", 300, "");
        for (int b = 1; b <= 4; ++b)
            folder.push_back(tree_file("big" + std::to_string(b) + ".bin", pattern_bytes((2u << 20) + 5, d * 10 + b)));
        empties_between.push_back(tree_directory("d" + std::to_string(d), folder));
    }
    // Eighty-one files and not one byte of content, so an install that recorded a file only when
    // its data arrived would leave the manifest empty.
    std::vector<tree_item> empties_only = numbered("empty", 40, "");
    empties_only.push_back(tree_file("default.xex", ""));
    empties_only.push_back(tree_directory("more", numbered("none", 40, "")));
    struct shape_case {
        const char* name;
        std::vector<tree_item> tree;
    };
    // The two shapes with repeated names have more entries than places: four entries end up as
    // three files on disk, since Windows also sees Data\\Twin.BIN and data\\twin.bin as one.
    const std::vector<shape_case> cases = {
        {"thousands of empty files between large ones", empties_between},
        {"a name listed twice",
         {tree_file("default.xex", "xex"), tree_file("twin.bin", pattern_bytes(3000, 2)),
          tree_file("twin.bin", pattern_bytes(4000, 3)), tree_file("after.bin", "after")}},
        {"a name listed twice in another letter case",
         {tree_file("default.xex", "xex"),
          tree_directory("Data", {tree_file("Twin.BIN", pattern_bytes(1500, 4)), tree_file("x", "x")}),
          tree_directory("data", {tree_file("twin.bin", pattern_bytes(2500, 5))})}},
        {"files of exactly one piece and one piece and a byte",
         {tree_file("default.xex", pattern_bytes(1u << 20, 6)), tree_file("plus.bin", pattern_bytes((1u << 20) + 1, 7)),
          tree_file("one.bin", pattern_bytes(1u << 20, 8))}},
        {"a tree of empty files only", empties_only},
    };
    const std::wstring base = make_scratch_folder(L"manifest-shapes");
    std::vector<std::wstring> images;
    // The images are written once, ahead of the rounds, so the repeats spend their time on
    // installing and verifying.
    for (size_t k = 0; k < cases.size(); ++k) {
        images.push_back(path_join(base, L"shape" + std::to_wstring(k) + L".iso"));
        ASSERT_EQ(write_tree_image_file(images.back(), cases[k].tree), "") << cases[k].name;
    }
    const std::wstring game = path_join(base, L"game");
    // Twenty rounds over five shapes make 100 installs into the same game folder, each one on top
    // of the shape before it.
    for (int round = 0; round < 20; ++round) {
        for (size_t k = 0; k < cases.size(); ++k) {
            SCOPED_TRACE(std::string(cases[k].name) + ", extraction " + std::to_string(round + 1));
            std::string error;
            ASSERT_TRUE(install_game_from_image(images[k], base, nullptr, error)) << error;
            GameFilesResult result;
            ASSERT_TRUE(verify_game_files(game, L"", nullptr, result));
            EXPECT_EQ(result.problem, GameFilesProblem::None) << result.error_text;
            ASSERT_EQ(named(result.damaged), "") << game_files_summary(GameFilesWork::Verify, result, false);
            // The comparison with the image's bytes is made in the first round only; later rounds
            // look just for damage that appears by chance.
            if (round > 0)
                continue;
            // Once per shape: one entry a place, with the bytes written there
            // last in the walk's order, which are the folder's.
            DiscImage image;
            ASSERT_TRUE(open_disc_image(images[k], image, error)) << error;
            // Filled in the order of image.files, with the path in upper case as the key, so a
            // later entry replaces an earlier one for the same place. For the twin in two letter
            // cases, the 2500-byte entry remains and the 1500-byte one is dropped. The pointers
            // are valid as long as image is.
            std::map<std::string, const image_file_entry*> last;
            for (const image_file_entry& entry : image.files) {
                std::string key = narrow(entry.relative_path);
                std::transform(key.begin(), key.end(), key.begin(), [](char c) { return (char)toupper(c); });
                last[key] = &entry;
            }
            GameManifest manifest;
            ASSERT_EQ(read_game_manifest(game, manifest, error), ManifestRead::Found) << error;
            // A manifest with one line per image entry would be too long here, and the parser
            // refuses a list that names a path twice.
            EXPECT_EQ(manifest.files.size(), last.size());
            for (const auto& [key, entry] : last) {
                std::string wanted(entry->size, '\0');
                // An empty file is not read at all, since it has no bytes to fetch and its buffer
                // has no first element to fill.
                ASSERT_TRUE(entry->size == 0 ||
                            read_disc_image(image, entry->offset, &wanted[0], (uint32_t)entry->size));
                std::string on_disk;
                EXPECT_TRUE(read_whole_file(path_join(game, entry->relative_path), on_disk) && on_disk == wanted)
                    << key << " does not hold the bytes written there last";
            }
        }
    }
}

TEST(GameFiles, AnImageThatDidNotMakeTheFolderIsRefusedAndNothingChanges)
{
    const installed_game layout = install_game(L"not-its-image");
    // With no manifest there is no recorded fingerprint, so the image can be judged only by how
    // well it fits the files in the folder.
    ASSERT_TRUE(DeleteFileW(path_join(layout.game(), game_manifest_name).c_str()));
    // A file that a wrong image could fill in, so an accepted image would change the folder and be
    // noticed.
    ASSERT_TRUE(DeleteFileW(layout.file(L"data\\small.bin").c_str()));
    const std::map<std::wstring, std::string> before = list_game_tree(layout.game());

    // The same names and sizes, other bytes: another release.
    const std::vector<tree_item> other_release = game_tree(50);
    // The same default.xex, other files: another disc of the game.
    std::vector<tree_item> other_disc = {game_tree(1)[0], tree_file("disc2.pak", pattern_bytes(9000, 60))};
    for (int i = 0; i < 10; ++i)
        other_disc.push_back(tree_file("part" + std::to_string(i), pattern_bytes(100 + i, 61)));
    // Every file the same but default.xex.
    std::vector<tree_item> other_xex = game_tree(1);
    // Same name and same size, only other bytes, so the refusal has to come from the content of
    // default.xex although every other file matches.
    other_xex[0] = tree_file("default.xex", pattern_bytes(3 * 1024 * 1024 + 123, 70));
    struct image_case {
        const char* name;
        std::vector<tree_item> tree;
    };
    const image_case cases[] = {
        {"another release", other_release},
        {"another disc of the game", other_disc},
        {"another default.xex", other_xex},
    };
    for (const image_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring image = path_join(layout.base, L"other.iso");
        ASSERT_EQ(write_tree_image_file(image, c.tree), "");
        // Both kinds of work must refuse: verify because it would write a false manifest, and
        // repair because it would also copy the wrong files.
        for (const GameFilesWork work : {GameFilesWork::Verify, GameFilesWork::Repair}) {
            GameFilesResult result;
            ASSERT_TRUE(work == GameFilesWork::Verify ? verify_game_files(layout.game(), image, nullptr, result)
                                                      : repair_game_files(layout.game(), image, nullptr, result));
            EXPECT_EQ(result.problem, GameFilesProblem::WrongImage) << game_files_summary(work, result, false);
            EXPECT_FALSE(result.manifest_written);
            // A manifest made from the wrong image would make later checks call good files
            // damaged, so the refusal has to come before it is written.
            EXPECT_FALSE(path_exists(path_join(layout.game(), game_manifest_name)));
            EXPECT_EQ(tree_difference(list_game_tree(layout.game()), before), "") << "the other image changed the game";
        }
    }
}

TEST(GameFiles, VerifyAndRepairStartByRemovingWhatAKilledRepairLeftAside)
{
    const installed_game layout = install_game(L"leftovers");
    // One leftover lies in a folder, one two folders deep and one at the top, so the removal has
    // to go through the whole tree.
    const std::wstring leftovers[] = {layout.file(L"data\\levels.pak") + repair_aside_suffix,
                                      layout.file(L"media\\voice\\line.wav") + repair_aside_suffix,
                                      layout.file(L"default.xex") + repair_aside_suffix};
    for (const GameFilesWork work : {GameFilesWork::Verify, GameFilesWork::Repair}) {
        SCOPED_TRACE(work == GameFilesWork::Verify ? "verify" : "repair");
        // Made anew for each kind of work, because the run before has removed them.
        for (const std::wstring& leftover : leftovers)
            ASSERT_TRUE(write_whole_file(leftover, pattern_bytes(70000, 9)));
        // Windows does not delete a read-only file, so the attribute has to be cleared before this
        // leftover can go.
        ASSERT_TRUE(set_read_only(leftovers[2], true));
        GameFilesResult result;
        // No game file is damaged here, so the leftovers must be removed even when there is
        // nothing to repair.
        ASSERT_TRUE(work == GameFilesWork::Verify ? verify_game_files(layout.game(), L"", nullptr, result)
                                                  : repair_game_files(layout.game(), L"", nullptr, result));
        EXPECT_EQ(named(result.damaged), "");
        EXPECT_TRUE(aside_files(layout.game()).empty());
        EXPECT_EQ(game_difference(layout), "");
        std::string mod;
        EXPECT_TRUE(read_whole_file(layout.file(L"mods\\better.pak"), mod) && mod == "a mod");
    }
}

// The image passes the same-image check (its size and fingerprint are the
// install's) but holds other bytes for the damaged file: the repair must not
// move them into place.
TEST(GameFiles, RepairLeavesAFileWhoseNewBytesAreNotTheListedOnes)
{
    const installed_game layout = install_game(L"other-bytes");
    std::string error;
    DiscImage original;
    ASSERT_TRUE(open_disc_image(layout.image, original, error)) << error;
    const auto entry = std::find_if(original.files.begin(), original.files.end(), [](const image_file_entry& file) {
        return file.relative_path == L"data\\levels.pak";
    });
    ASSERT_NE(entry, original.files.end());
    // A byte of the file that no fingerprint sample reads.
    const std::vector<uint64_t> samples =
        fingerprint_sample_offsets(original.context.image_size, original.context.partition_base);
    // Zero means that no place has been found yet, and it also ends the search loop. The loop
    // tries one byte in each 4096, which gives 512 candidates in this 2 MiB file.
    uint64_t changed = 0;
    for (uint64_t at = entry->offset; at < entry->offset + entry->size && changed == 0; at += 4096) {
        // A sample covers its start but not the byte just past its end, so a place exactly at s
        // plus the sample size is free to change.
        const bool sampled = std::any_of(samples.begin(), samples.end(),
                                         [at](uint64_t s) { return at >= s && at < s + fingerprint_sample_size; });
        if (!sampled)
            changed = at;
    }
    ASSERT_NE(changed, 0u) << "every byte of the file is sampled";
    const std::string fingerprint = disc_image_fingerprint(original);
    // Lets go of the opened image before the test reads the whole file through another handle.
    original.file.reset();

    std::string bytes;
    ASSERT_TRUE(read_whole_file(layout.image, bytes));
    // One byte is changed in place, so the image keeps its size and its layout.
    bytes[(size_t)changed] ^= 0x5A;
    const std::wstring doctored = path_join(layout.base, L"doctored.iso");
    ASSERT_TRUE(write_whole_file(doctored, bytes));
    DiscImage check;
    ASSERT_TRUE(open_disc_image(doctored, check, error)) << error;
    // Without this check the repair might refuse the image as a wrong one, and the test would pass
    // over the step it is meant to reach.
    ASSERT_EQ(disc_image_fingerprint(check), fingerprint) << "the doctored image fails the same-image check";
    check.file.reset();

    std::string damaged;
    ASSERT_TRUE(read_whole_file(layout.file(L"data\\levels.pak"), damaged));
    // The installed file now differs from the manifest at byte 77, while the image's copy differs
    // from it elsewhere, so neither has the listed digest.
    damaged[77] ^= 1;
    ASSERT_TRUE(write_whole_file(layout.file(L"data\\levels.pak"), damaged));

    GameFilesResult result;
    ASSERT_TRUE(repair_game_files(layout.game(), doctored, nullptr, result));
    // The image itself was accepted, so there is no problem for the run as a whole. The failure
    // belongs to the one file and shows in damaged.
    EXPECT_EQ(result.problem, GameFilesProblem::None) << result.error_text;
    EXPECT_EQ(result.repaired, 0u);
    EXPECT_EQ(named(result.damaged), "data\\levels.pak: wrong content\n");
    std::string now;
    // The file must still hold the bytes it had before the repair. The copy's digest therefore has
    // to be compared with the manifest before the old file is replaced.
    EXPECT_TRUE(read_whole_file(layout.file(L"data\\levels.pak"), now) && now == damaged)
        << "the image's other bytes were moved into place";
    // A copy that was rejected must be deleted as well, not left beside the file.
    EXPECT_TRUE(aside_files(layout.game()).empty());
}
