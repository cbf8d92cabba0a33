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
    return {
        tree_file("default.xex", pattern_bytes(3 * 1024 * 1024 + 123, seed)),
        tree_directory("data", {tree_file("levels.pak", pattern_bytes(2 * 1024 * 1024, seed + 1)),
                                tree_file("small.bin", pattern_bytes(700, seed + 2)),
                                tree_file("readonly.bin", pattern_bytes(5000, seed + 3)),
                                tree_file("readonly_intact.bin", pattern_bytes(4000, seed + 4)),
                                tree_file("locked.bin", pattern_bytes(3000, seed + 5)), tree_file("empty.bin", "")}),
        tree_directory("media", {tree_file("intro.wmv", pattern_bytes(1024 * 1024, seed + 6)),
                                 tree_file("CON", pattern_bytes(64, seed + 7)),
                                 tree_directory("voice", {tree_file("line.wav", pattern_bytes(900, seed + 8))})}),
    };
}

// A launcher folder with a game installed from an image, saves beside it,
// and files the build and a mod added to the game folder.
struct installed_game {
    std::wstring base;
    std::wstring image;
    std::map<std::wstring, std::string> expected;  // the image's files as installed
    std::wstring game() const { return path_join(base, L"game"); }
    std::wstring file(const wchar_t* relative) const { return path_join(game(), relative); }
};

installed_game install_game(const std::wstring& name, uint32_t seed = 1)
{
    installed_game layout;
    layout.base = make_scratch_folder(name);
    layout.image = path_join(layout.base, L"torvane.iso");
    EXPECT_EQ(write_tree_image_file(layout.image, game_tree(seed)), "");
    layout.expected = expected_tree(game_tree(seed));
    std::string error;
    EXPECT_TRUE(install_game_from_image(layout.image, layout.base, nullptr, error)) << error;
    EXPECT_TRUE(write_file_making_folders(path_join(layout.base, L"userdata\\content\\save1.dat"), "my progress"));
    EXPECT_TRUE(write_whole_file(layout.file(L"Torvane.exe"), "built here"));
    EXPECT_TRUE(write_file_making_folders(layout.file(L"mods\\better.pak"), "a mod"));
    return layout;
}

bool set_read_only(const std::wstring& path, bool on)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           SetFileAttributesW(path.c_str(), on ? (attributes | FILE_ATTRIBUTE_READONLY)
                                               : (attributes & ~FILE_ATTRIBUTE_READONLY)) != FALSE;
}

// The game double, started with a file of the game held open without sharing.
struct locking_process {
    scoped_environment environment;
    held_event hold;
    started_process process;
    std::wstring record;

    bool start(const std::wstring& folder, const std::wstring& file)
    {
        record = path_join(folder, L"lock-record.txt");
        environment.set(L"QUILLMAR_GAME_RECORD", record);
        environment.set(L"QUILLMAR_GAME_HOLD", hold.name);
        environment.set(L"QUILLMAR_GAME_LOCK", file);
        const std::wstring program = test_double(L"Torvane.exe");
        if (program.empty())
            return false;
        process = start_program(program, L"", folder);
        std::vector<double_record> records;
        return process.process != nullptr && wait_for_records(record, "game locking", 1, 30000, records);
    }
    void stop()
    {
        hold.release();
        DWORD code = 0;
        wait_for_exit(process, 30000, code);
        end_process(process);
    }
    ~locking_process() { stop(); }
};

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
    std::map<std::wstring, std::string> actual;
    for (const auto& [path, bytes] : list_tree(layout.game()))
        if (layout.expected.count(path) != 0)
            actual[path] = bytes;
    return tree_difference(actual, layout.expected);
}

// Files a repair left beside the ones it wrote.
std::vector<std::wstring> aside_files(const std::wstring& folder)
{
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
    WIN32_FIND_DATAW found = {};
    const HANDLE search = FindFirstFileW(path_join(folder, std::wstring(L"*") + repair_aside_suffix).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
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
    for (const manifest_file& file : manifest.files)
        sizes[file.relative_path] = file.size;
    std::map<std::string, uint64_t> wanted;
    for (const auto& [path, bytes] : layout.expected)
        if (bytes != "<dir>")
            wanted[narrow(path)] = bytes.size();
    EXPECT_EQ(sizes, wanted);

    // The same list as hashing the image itself gives, and the image's identity.
    DiscImage image;
    ASSERT_TRUE(open_disc_image(layout.image, image, error)) << error;
    EXPECT_EQ(manifest.image_fingerprint, disc_image_fingerprint(image));
    EXPECT_EQ(manifest.image_size, image.context.image_size);
    EXPECT_EQ(utf8_to_wide(manifest.image_path), absolute_path(layout.image));

    // A digest checked by a host tool that knows only the rule: SHA-256 of
    // each 1 MiB piece's SHA-256, one after the other.
    const auto listed = std::find_if(manifest.files.begin(), manifest.files.end(),
                                     [](const manifest_file& file) { return file.relative_path == "default.xex"; });
    ASSERT_NE(listed, manifest.files.end());
    const std::wstring script = path_join(layout.base, L"piece_digest.py");
    ASSERT_TRUE(write_whole_file(script,
                                 "import hashlib, sys\n"
                                 "data = open(sys.argv[1], 'rb').read()\n"
                                 "pieces = b''.join(hashlib.sha256(data[i:i + 1048576]).digest()\n"
                                 "                  for i in range(0, len(data), 1048576))\n"
                                 "sys.exit(0 if hashlib.sha256(pieces).hexdigest().upper() == sys.argv[2] else 1)\n"));
    EXPECT_TRUE(run_host_command("/usr/bin/python3 " + unix_path(script) + " " +
                                 unix_path(layout.file(L"default.xex")) + " " + listed->digest))
        << "the host's digest of default.xex differs from " << listed->digest;
}

TEST(GameManifest, NoImageNameCanTakeItsName)
{
    // The names as the image would hold them: narrow bytes of the wide name.
    for (const std::wstring& name : {std::wstring(game_manifest_name), std::wstring(game_manifest_partial_name),
                                     std::wstring(L"a.bin") + repair_aside_suffix}) {
        const std::string bytes = wide_to_utf8(name);
        EXPECT_FALSE(is_safe_image_name(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << bytes;
    }
}

TEST(GameManifest, DamagedTextIsRefused)
{
    GameManifest manifest;
    manifest.image_path = "C:\\Games\\torvane.iso";
    manifest.image_size = 1234;
    manifest.image_fingerprint = std::string(64, 'A');
    manifest.files.push_back({"data\\a.bin", 10, std::string(64, 'B')});
    const std::string good = format_manifest(manifest);
    GameManifest back;
    std::string error;
    ASSERT_TRUE(parse_manifest(good, back, error)) << error;
    EXPECT_EQ(back.files.size(), 1u);
    EXPECT_EQ(back.image_path, manifest.image_path);

    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct damaged_case {
        const char* name;
        std::string text;
    };
    const damaged_case cases[] = {
        {"cut short", good.substr(0, good.size() - 5)},
        {"one file more than it lists", good + std::string(64, 'C') + "\t1\tb.bin\r\n"},
        {"a count larger than its lines", with("files\t1", "files\t2")},
        {"a path that climbs out", with("data\\a.bin", "..\\..\\Windows\\a.bin")},
        {"a drive path", with("data\\a.bin", "C:\\a.bin")},
        {"an empty component", with("data\\a.bin", "data\\\\a.bin")},
        {"a digest in lower case", with(std::string(64, 'B'), std::string(64, 'b'))},
        {"another digest rule", with("sha256 of 1 MiB pieces", "sha256")},
        {"a size that is not a number", with("\t10\t", "\t1x\t")},
        {"a size with a leading zero", with("\t10\t", "\t010\t")},
        {"a huge file count", with("files\t1", "files\t99999999999")},
    };
    for (const damaged_case& c : cases) {
        SCOPED_TRACE(c.name);
        error.clear();
        EXPECT_FALSE(parse_manifest(c.text, back, error));
        EXPECT_EQ(error, manifest_damaged_text);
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
        ASSERT_TRUE(verify_game_files(layout.game(), L"", nullptr, result));
        EXPECT_EQ(result.problem, GameFilesProblem::None) << result.error_text;
        EXPECT_EQ(named(result.damaged), "") << "an intact install";
        EXPECT_EQ(result.files_listed, 10u);
    }

    locking_process locker;
    struct damage_case {
        const char* name;
        const wchar_t* path;
        FileDamage named_as;
        std::function<bool(const std::wstring& path)> damage;
    };
    const damage_case cases[] = {
        {"one byte changed in the second piece", L"default.xex", FileDamage::WrongContent,
         [](const std::wstring& path) {
             std::string bytes;
             return read_whole_file(path, bytes) && (bytes[1024 * 1024 + 7] ^= 1, write_whole_file(path, bytes));
         }},
        {"a file truncated", L"data\\levels.pak", FileDamage::WrongSize,
         [](const std::wstring& path) {
             std::string bytes;
             return read_whole_file(path, bytes) && write_whole_file(path, bytes.substr(0, 1000));
         }},
        {"a file deleted", L"data\\small.bin", FileDamage::Missing,
         [](const std::wstring& path) { return DeleteFileW(path.c_str()) != FALSE; }},
        {"a folder where a file was", L"media\\intro.wmv", FileDamage::FolderInTheWay,
         [](const std::wstring& path) { return DeleteFileW(path.c_str()) && CreateDirectoryW(path.c_str(), nullptr); }},
        {"a read-only file with a byte changed", L"data\\readonly.bin", FileDamage::WrongContent,
         [](const std::wstring& path) {
             std::string bytes;
             return read_whole_file(path, bytes) && (bytes[10] ^= 0x40, write_whole_file(path, bytes)) &&
                    set_read_only(path, true);
         }},
        {"a folder deleted with the file in it", L"media\\voice\\line.wav", FileDamage::Missing,
         [](const std::wstring& path) {
             remove_completely(parent_path(path));
             return !path_exists(parent_path(path));
         }},
        {"a file locked by another process", L"data\\locked.bin", FileDamage::Unreadable,
         [&locker, &layout](const std::wstring& path) { return locker.start(layout.base, path); }},
    };
    std::vector<damaged_file> expected;
    for (const damage_case& c : cases) {
        SCOPED_TRACE(c.name);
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
    EXPECT_EQ(result.repaired, expected.size() - 1);
    EXPECT_EQ(named(result.damaged), "data\\locked.bin: unreadable\n");

    // Its bytes were never wrong: once the other process lets go, it reads
    // as intact and a second repair has nothing left to do.
    locker.stop();
    ASSERT_TRUE(repair_game_files(layout.game(), L"", nullptr, result));
    EXPECT_EQ(result.problem, GameFilesProblem::None) << result.error_text;
    EXPECT_EQ(result.repaired, 0u);
    EXPECT_EQ(named(result.damaged), "");

    EXPECT_EQ(game_difference(layout), "");
    for (const auto& [path, bytes] : outside_before) {
        std::string now;
        EXPECT_TRUE(read_whole_file(layout.file(path.c_str()), now) && now == bytes) << narrow(path) << " was touched";
    }
    EXPECT_EQ(tree_difference(list_tree(path_join(layout.base, L"userdata")), saves_before), "");
    EXPECT_TRUE(aside_files(layout.game()).empty());
    const std::string check = last_game_files_check(layout.game());
    EXPECT_NE(check.find("repair: 0 repaired, all 10 game files intact"), std::string::npos) << check;
    set_read_only(layout.file(L"data\\readonly_intact.bin"), false);
}

TEST(GameFiles, RepairRefusesAnotherImageAndAsksWhenItsImageIsGone)
{
    const installed_game layout = install_game(L"wrong-image");
    ASSERT_TRUE(DeleteFileW(layout.file(L"data\\small.bin").c_str()));
    const std::wstring other = path_join(layout.base, L"other.iso");
    ASSERT_EQ(write_tree_image_file(other, game_tree(50)), "");
    const std::map<std::wstring, std::string> before = list_game_tree(layout.game());

    GameFilesResult result;
    ASSERT_TRUE(repair_game_files(layout.game(), other, nullptr, result));
    EXPECT_EQ(result.problem, GameFilesProblem::WrongImage);
    EXPECT_EQ(tree_difference(list_game_tree(layout.game()), before), "") << "the wrong image changed the game";

    // The image the game came from has moved: the player is asked for it.
    const std::wstring moved = path_join(layout.base, L"moved.iso");
    ASSERT_TRUE(MoveFileW(layout.image.c_str(), moved.c_str()));
    ASSERT_TRUE(repair_game_files(layout.game(), L"", nullptr, result));
    EXPECT_EQ(result.problem, GameFilesProblem::ImageNeeded);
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
    bytes[5] ^= 1;
    ASSERT_TRUE(write_whole_file(layout.file(L"data\\levels.pak"), bytes));

    GameFilesResult result;
    ASSERT_TRUE(verify_game_files(layout.game(), L"", nullptr, result));
    EXPECT_EQ(result.problem, GameFilesProblem::NoManifest);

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
    ASSERT_TRUE(DeleteFileW(layout.file(L"default.xex").c_str()));
    game_files_progress progress;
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
        std::string changed = bytes;
        changed[changed.size() / 2] ^= 0x20;
        ASSERT_TRUE(write_whole_file(path_join(game, path), changed));
        damaged[path] = changed;
    }

    // The launcher's reads pass through the check (a piece of each small
    // file, 96 of big.pak) and the repair's first pieces, then hold until the
    // kill: big.pak, the one file of many pieces, is then being written aside.
    const uint64_t check_pieces = 1 + 96 + 20;
    launcher_job_gate gate(check_pieces + 20 + 8);
    ASSERT_TRUE(gate.ok) << "the gate file could not be written";
    const std::wstring program = isolated_launcher(L"repair-kill-launcher");
    const std::wstring result_file = path_join(base, L"result.txt");
    std::wstring command_line =
        quoted_path(program) + L" --repair-game " + quoted_path(game) + L" " + quoted_path(result_file);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    ASSERT_TRUE(
        CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        << "cannot start " << narrow(command_line) << ": error " << GetLastError();
    CloseHandle(started.hThread);
    started_process repair;
    repair.process = started.hProcess;
    repair.id = started.dwProcessId;
    const bool writing_aside = wait_until(
        120000, [&] { return writing_aside_in(game); }, 1);
    ASSERT_TRUE(writing_aside) << "no file was being written aside within 120 s";
    ASSERT_TRUE(TerminateProcess(repair.process, 9));
    DWORD code = 0;
    ASSERT_TRUE(wait_for_exit(repair, 30000, code));
    end_process(repair);

    size_t repaired = 0;
    for (const auto& [path, bytes] : list_tree(game)) {
        if (good.count(path) == 0)
            continue;
        const bool as_it_was = damaged.count(path) != 0 && bytes == damaged[path];
        const bool whole = bytes == good.at(path);
        EXPECT_TRUE(as_it_was || whole) << narrow(path) << " is neither as it was nor repaired";
        repaired += damaged.count(path) != 0 && whole ? 1 : 0;
    }
    EXPECT_LT(repaired, damaged.size()) << "the repair had ended before the kill";

    GameFilesResult result;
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
