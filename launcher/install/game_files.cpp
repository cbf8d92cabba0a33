#include "install/game_files.h"

#include "install/disc_image.h"
#include "install/file_digest.h"
#include "install/game_manifest.h"
#include "install/read_pacing.h"
#include "platform/folders.h"
#include "platform/handles.h"
#include "platform/interface_wake.h"
#include "platform/job_thread.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "platform/write_failure.h"
#include "platform/thread_safety.h"

#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_map>
#include <windows.h>

// [SECTION] Paths
// [SECTION] Digests on several threads
// [SECTION] Leftovers of an earlier run
// [SECTION] Verify
// [SECTION] Whose install the folder is
// [SECTION] Repair
// [SECTION] Summary and the last check
// [SECTION] The job

// -----------------------------------------------------------------------------
// [SECTION] Paths
// -----------------------------------------------------------------------------

// The extended-length form: the image's names (CON, NUL.txt) stay plain
// files, and deep trees pass MAX_PATH, as in the extraction.
static std::wstring extended_folder(const std::wstring& folder)
{
    // Windows does not resolve relative parts in an extended-length path, so the folder is made
    // absolute first; the folder as given is the fallback.
    const std::wstring full = absolute_path(folder);
    return extended_length_path(full.empty() ? folder : full);
}

// Widens the manifest's path char by char, without decoding; manifest_from_image narrows the
// image's names the same way.
static std::wstring listed_path(const std::wstring& extended_game_folder, const std::string& relative_path)
{
    return path_join(extended_game_folder, std::wstring(relative_path.begin(), relative_path.end()));
}

static std::string narrow_path(const std::wstring& relative_path)
{
    // Names from the image are printable ASCII, so each unit is one byte.
    return std::string(relative_path.begin(), relative_path.end());
}

// -----------------------------------------------------------------------------
// [SECTION] Digests on several threads
// -----------------------------------------------------------------------------

constexpr uint32_t check_piece_size = 1024 * 1024;

// The check reads and hashes on every core (at most 8): BLAKE3 runs at
// gigabytes a second a core, so that the disk, not the hash, sets the pace.
static unsigned game_files_threads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : (cores < 8 ? cores : 8);
}

// One file's bytes, read from its start to its end: sets got to what was
// read (0 at the end); false when a read failed.
using FileRead = std::function<bool(void* buffer, uint32_t capacity, uint32_t& got)>;
// Opens file number `file` for reading; an empty function when it cannot.
using FileOpener = std::function<FileRead(uint32_t file)>;

// How a pass over the files ended: a cancel is an outcome of its own, never
// told by the error text.
enum class HashPass { Done, Failed, Cancelled };

// The BLAKE3 of each file (empty where it could not be opened or read), the
// files taken one at a time, in order, by game_files_threads() threads, each
// read from start to end in pieces. `expected` gives each file's size for the
// progress; a file that turns out longer is read to its end all the same.
static HashPass digest_files(const std::vector<uint64_t>& expected, const FileOpener& open,
                             game_files_progress* progress, std::vector<std::string>& digests)
{
    const size_t files = expected.size();
    digests.assign(files, std::string());
    std::atomic<size_t> next{0};
    std::atomic<size_t> finished{0};
    std::atomic<uint64_t> bytes_read{0};
    const auto cancelled = [progress]() { return progress != nullptr && progress->cancel_requested.load(); };

    const auto work = [&]() {
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[check_piece_size]);
        blake3_hasher hasher;
        for (;;) {
            if (cancelled())
                return;
            const size_t file = next.fetch_add(1);
            if (file >= files)
                return;
            const FileRead read = open((uint32_t)file);
            bool whole = (bool)read;
            uint64_t counted = 0;  // of this file, in the progress
            blake3_hasher_init(&hasher);
            while (whole) {
                if (cancelled())
                    return;
                pace_job_read(bytes_read.load());
                uint32_t got = 0;
                if (!read(buffer.get(), check_piece_size, got)) {
                    whole = false;
                    break;
                }
                if (got == 0)
                    break;
                blake3_hasher_update(&hasher, buffer.get(), got);
                bytes_read.fetch_add(got);
                if (progress != nullptr && counted < expected[file]) {
                    const uint64_t step = got < expected[file] - counted ? got : expected[file] - counted;
                    counted += step;
                    progress->bytes_done.fetch_add(step);
                    wake_interface();
                }
            }
            if (whole)
                digests[file] = game_digest_hex(hasher);
            finished.fetch_add(1);
            if (progress != nullptr) {
                progress->bytes_done.fetch_add(expected[file] - counted);
                progress->files_done.fetch_add(1);
                wake_interface();
            }
        }
    };

    const unsigned wanted = game_files_threads();
    const unsigned thread_count = files < wanted ? (files == 0 ? 1 : (unsigned)files) : wanted;
    std::vector<std::thread> threads;
    try {
        for (unsigned i = 1; i < thread_count; ++i)
            threads.emplace_back(work);
    } catch (...) {
        // Fewer threads: the calling thread's share below still does all the work.
    }
    work();
    for (std::thread& thread : threads)
        thread.join();
    return finished.load() < files ? HashPass::Cancelled : HashPass::Done;
}

// Reads a file below the game folder from start to end, sharing it with the
// game or another reader.
static FileOpener folder_files(const std::wstring& extended_game_folder, const std::vector<const manifest_file*>& files)
{
    return [&extended_game_folder, &files](uint32_t file) -> FileRead {
        const std::wstring path = listed_path(extended_game_folder, files[file]->relative_path);
        std::shared_ptr<unique_handle> handle(
            new unique_handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)));
        if (!*handle)
            return FileRead();
        return [handle](void* buffer, uint32_t capacity, uint32_t& got) {
            DWORD read = 0;
            const BOOL ok = ReadFile(handle->get(), buffer, capacity, &read, nullptr);
            got = read;
            return ok != FALSE;
        };
    };
}

// Reads a file of the image: its listed bytes, at its place in the image.
static FileOpener image_files(const DiscImage& image, const std::vector<size_t>& files)
{
    return [&image, &files](uint32_t file) -> FileRead {
        const image_file_entry& entry = image.files[files[file]];
        std::shared_ptr<uint64_t> done(new uint64_t(0));
        return [&image, &entry, done](void* buffer, uint32_t capacity, uint32_t& got) {
            const uint64_t left = entry.size - *done;
            got = left < capacity ? (uint32_t)left : capacity;
            if (got == 0)
                return true;
            if (!read_disc_image(image, entry.offset + *done, buffer, got))
                return false;
            *done += got;
            return true;
        };
    };
}

// The image's files as a folder extracted from it holds them: of a path
// listed twice, the entry written last.
static std::vector<size_t> image_places(const DiscImage& image)
{
    std::vector<std::string> paths;
    paths.reserve(image.files.size());
    for (const image_file_entry& entry : image.files)
        paths.push_back(narrow_path(entry.relative_path));
    return last_written_per_path(paths);
}

// The manifest of what the image holds, hashed from the image itself.
static HashPass manifest_from_image(const DiscImage& image, const std::wstring& image_path,
                                    game_files_progress* progress, GameManifest& manifest, std::string& error_text)
{
    manifest = GameManifest();
    const std::wstring full = absolute_path(image_path);
    manifest.image_path = wide_to_utf8(full.empty() ? image_path : full);
    manifest.image_size = image.context.image_size;
    manifest.image_fingerprint = disc_image_fingerprint(image);
    if (manifest.image_fingerprint.empty()) {
        error_text = "cannot read the disc image's fingerprint";
        return HashPass::Failed;
    }
    const std::vector<size_t> places = image_places(image);
    std::vector<uint64_t> sizes;
    uint64_t total = 0;
    for (const size_t file : places) {
        sizes.push_back(image.files[file].size);
        total += image.files[file].size;
    }
    if (progress != nullptr) {
        progress->files_total.store(sizes.size());
        progress->bytes_total.store(total);
    }
    std::vector<std::string> digests;
    const HashPass pass = digest_files(sizes, image_files(image, places), progress, digests);
    if (progress != nullptr) {
        progress->files_done.store(0);
        progress->bytes_done.store(0);
    }
    if (pass != HashPass::Done)
        return pass;
    for (size_t k = 0; k < places.size(); ++k) {
        if (digests[k].empty()) {
            error_text = "cannot read the disc image";
            return HashPass::Failed;
        }
        manifest_file listed;
        listed.relative_path = narrow_path(image.files[places[k]].relative_path);
        listed.size = image.files[places[k]].size;
        listed.digest = digests[k];
        manifest.files.push_back(std::move(listed));
    }
    return HashPass::Done;
}

// -----------------------------------------------------------------------------
// [SECTION] Leftovers of an earlier run
// -----------------------------------------------------------------------------

static bool ends_with(const std::wstring& name, const wchar_t* suffix)
{
    const size_t length = wcslen(suffix);
    return name.size() > length && name.compare(name.size() - length, length, suffix) == 0;
}

// A killed repair's file, under the mark of this launcher or of an earlier one.
static bool is_aside_name(const std::wstring& name)
{
    return ends_with(name, repair_aside_suffix) || ends_with(name, earlier_repair_aside_suffix);
}

// Deletes what a killed repair left beside the files it was writing. Only
// names with the launcher's mark go: no file of an image can have one. Links
// are never followed out of the folder.
static void remove_repair_leftovers(const std::wstring& extended_folder_path)
{
    std::vector<std::wstring> folders = {extended_folder_path};
    while (!folders.empty()) {
        const std::wstring folder = folders.back();
        folders.pop_back();
        WIN32_FIND_DATAW found = {};
        const unique_find_handle search(FindFirstFileW(path_join(folder, L"*").c_str(), &found));
        if (!search)
            continue;
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = path_join(folder, name);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    folders.push_back(path);
            } else if (is_aside_name(name)) {
                if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                    SetFileAttributesW(path.c_str(), found.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search.get(), &found));
    }
}

// -----------------------------------------------------------------------------
// [SECTION] Verify
// -----------------------------------------------------------------------------

// What the quick look at a listed file found: nothing wrong so far, or why it
// is damaged without being read.
static bool looks_damaged(const std::wstring& path, uint64_t listed_size, FileDamage& damage)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD code = GetLastError();
        damage =
            code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? FileDamage::Missing : FileDamage::Unreadable;
        return true;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        damage = FileDamage::FolderInTheWay;
        return true;
    }
    // Longer or shorter: either way not the listed file.
    if ((((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow) != listed_size) {
        damage = FileDamage::WrongSize;
        return true;
    }
    return false;
}

// Checks every listed file; damaged gets those that fail, in manifest order.
// The quick look (missing, another size) is taken by the hashing threads
// file by file, so the progress moves from the first file on however many
// there are, and what is missing or of another size is never read.
static HashPass check_against(const std::wstring& game_folder, const GameManifest& manifest,
                              game_files_progress* progress, std::vector<damaged_file>& damaged)
{
    damaged.clear();
    const std::wstring folder = extended_folder(game_folder);
    uint64_t total = 0;
    for (const manifest_file& file : manifest.files)
        total += file.size;
    if (progress != nullptr) {
        progress->repairing.store(false);
        progress->files_done.store(0);
        progress->bytes_done.store(0);
        progress->files_total.store(manifest.files.size());
        progress->bytes_total.store(total);
    }
    const size_t count = manifest.files.size();
    std::vector<const manifest_file*> files;
    std::vector<uint64_t> sizes;
    files.reserve(count);
    sizes.reserve(count);
    for (const manifest_file& file : manifest.files) {
        files.push_back(&file);
        sizes.push_back(file.size);
    }
    // Each file's entries are written by the one thread that takes it.
    std::vector<char> looked_bad(count, 0);
    std::vector<FileDamage> damage(count, FileDamage::Missing);
    const FileOpener read_file = folder_files(folder, files);
    const FileOpener look_then_read = [&](uint32_t i) -> FileRead {
        if (looks_damaged(listed_path(folder, files[i]->relative_path), files[i]->size, damage[i])) {
            looked_bad[i] = 1;
            return FileRead();
        }
        return read_file(i);
    };
    std::vector<std::string> digests;
    const HashPass pass = digest_files(sizes, look_then_read, progress, digests);
    if (pass != HashPass::Done)
        return pass;
    for (size_t i = 0; i < count; ++i) {
        if (looked_bad[i])
            damaged.push_back({files[i]->relative_path, damage[i]});
        else if (digests[i].empty())
            damaged.push_back({files[i]->relative_path, FileDamage::Unreadable});
        else if (digests[i] != files[i]->digest)
            damaged.push_back({files[i]->relative_path, FileDamage::WrongContent});
    }
    return HashPass::Done;
}

// -----------------------------------------------------------------------------
// [SECTION] Whose install the folder is
// -----------------------------------------------------------------------------

// Whether the folder's file holds exactly the image's bytes of that entry.
static bool same_bytes(const std::wstring& path, const DiscImage& image, const image_file_entry& entry)
{
    const unique_handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !GetFileSizeEx(file.get(), &size) || (uint64_t)size.QuadPart != entry.size)
        return false;
    std::unique_ptr<uint8_t[]> ours(new uint8_t[check_piece_size]);
    std::unique_ptr<uint8_t[]> theirs(new uint8_t[check_piece_size]);
    for (uint64_t done = 0; done < entry.size;) {
        const uint64_t left = entry.size - done;
        const uint32_t length = left < check_piece_size ? (uint32_t)left : check_piece_size;
        DWORD got = 0;
        if (!ReadFile(file.get(), ours.get(), length, &got, nullptr) || got != length ||
            !read_disc_image(image, entry.offset + done, theirs.get(), length) ||
            memcmp(ours.get(), theirs.get(), length) != 0)
            return false;
        done += length;
    }
    return true;
}

// A folder without a manifest counts as the image's install only on evidence
// that another release, another disc or another game cannot give: its
// default.xex is byte for byte the image's (releases and games differ there,
// which is what the USA check reads), and more than half of the image's
// other files are in the folder at the image's sizes (the discs of one game
// may share their default.xex). Damage that leaves less than that is beyond
// a repair: the game is reinstalled.
static bool folder_is_install_of(const std::wstring& game_folder, const DiscImage& image)
{
    const std::wstring folder = extended_folder(game_folder);
    uint64_t others = 0;
    uint64_t at_size = 0;
    bool xex = false;
    for (const size_t file : image_places(image)) {
        const image_file_entry& entry = image.files[file];
        const std::wstring path = path_join(folder, entry.relative_path);
        if (entry.relative_path == L"default.xex") {
            xex = same_bytes(path, image, entry);
            if (!xex)
                return false;
            continue;
        }
        ++others;
        FileDamage damage = FileDamage::Missing;
        if (!looks_damaged(path, entry.size, damage))
            ++at_size;
    }
    return xex && (others == 0 || at_size * 2 > others);
}

static void note_last_check(const std::wstring& game_folder, GameFilesWork work, const GameFilesResult& result,
                            bool cancelled);

// The manifest of game_folder, or one made from image_path when it has none
// and the folder is that image's install (the caller writes it once the
// check has run). False with the result's problem set when there is neither.
static bool find_manifest(const std::wstring& game_folder, const std::wstring& image_path,
                          game_files_progress* progress, GameManifest& manifest, bool& made_from_image,
                          GameFilesResult& result, bool& cancelled)
{
    made_from_image = false;
    cancelled = false;
    std::string error_text;
    if (read_game_manifest(game_folder, manifest, error_text) == ManifestRead::Found)
        return true;
    if (image_path.empty()) {
        result.problem = GameFilesProblem::NoManifest;
        result.error_text = error_text;
        return false;
    }
    DiscImage image;
    if (!open_disc_image(image_path, image, error_text)) {
        result.problem = GameFilesProblem::Failed;
        result.error_text = disc_image_unreadable_prefix + error_text;
        return false;
    }
    if (!folder_is_install_of(game_folder, image)) {
        result.problem = GameFilesProblem::WrongImage;
        return false;
    }
    const HashPass pass = manifest_from_image(image, image_path, progress, manifest, error_text);
    if (pass != HashPass::Done) {
        cancelled = pass == HashPass::Cancelled;
        result.problem = cancelled ? GameFilesProblem::None : GameFilesProblem::Failed;
        result.error_text = error_text;
        return false;
    }
    made_from_image = true;
    return true;
}

bool verify_game_files(const std::wstring& game_folder, const std::wstring& image_path, game_files_progress* progress,
                       GameFilesResult& result)
{
    result = GameFilesResult();
    remove_repair_leftovers(extended_folder(game_folder));
    GameManifest manifest;
    bool made_from_image = false;
    bool cancelled = false;
    if (!find_manifest(game_folder, image_path, progress, manifest, made_from_image, result, cancelled)) {
        // Without a manifest of its own, the folder is left exactly as it was.
        if (result.problem != GameFilesProblem::NoManifest && result.problem != GameFilesProblem::WrongImage)
            note_last_check(game_folder, GameFilesWork::Verify, result, cancelled);
        return !cancelled;
    }
    result.files_listed = manifest.files.size();
    result.image_path = manifest.image_path;
    std::string error_text;
    const HashPass pass = check_against(game_folder, manifest, progress, result.damaged);
    if (pass != HashPass::Done) {
        cancelled = pass == HashPass::Cancelled;
        result.problem = cancelled ? GameFilesProblem::None : GameFilesProblem::Failed;
        note_last_check(game_folder, GameFilesWork::Verify, result, cancelled);
        return !cancelled;
    }
    if (made_from_image) {
        result.manifest_written = write_game_manifest(game_folder, manifest, error_text);
        if (!result.manifest_written)
            result.error_text = error_text;
    }
    note_last_check(game_folder, GameFilesWork::Verify, result, false);
    return true;
}

// -----------------------------------------------------------------------------
// [SECTION] Repair
// -----------------------------------------------------------------------------

enum class RepairStep { Repaired, NotRepaired, Cancelled };

// Writes the image's bytes of one file aside, checks their digest against the
// manifest, then renames them over the file's place. Until that rename the
// file is as it was; the rename is one step.
// What Windows said when a repair could not write: the first such failure
// of a run is kept for the player (a refusal names the folder).
static void note_repair_failure(std::string& failure, WriteTarget target, const std::wstring& path,
                                unsigned long code, uint64_t bytes_needed, const std::wstring& home)
{
    if (!failure.empty())
        return;
    failure = target == WriteTarget::File ? file_write_failure_text(path, code, bytes_needed, home)
                                          : write_failure_text(target, path, code, bytes_needed, home);
}

static RepairStep repair_one(const std::wstring& folder, const manifest_file& listed, const image_file_entry& entry,
                             const DiscImage& image, uint8_t* buffer, game_files_progress* progress, FileDamage& damage,
                             std::string& failure)
{
    const std::wstring target = listed_path(folder, listed.relative_path);
    const std::wstring aside = target + repair_aside_suffix;
    // The game root, where moving the launcher folder is the way out.
    const std::wstring home = parent_path(folder);
    {
        std::wstring refused_in;
        unsigned long code = 0;
        if (!create_directories(parent_path(target), refused_in, code)) {
            note_repair_failure(failure, WriteTarget::InFolder, refused_in, code, listed.size, home);
            return RepairStep::NotRepaired;
        }
    }
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    {
        unique_handle output(
            CreateFileW(aside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!output) {
            note_repair_failure(failure, WriteTarget::File, target, GetLastError(), listed.size, home);
            return RepairStep::NotRepaired;
        }
        bool ok = true;
        for (uint64_t offset = 0; ok && offset < listed.size; offset += check_piece_size) {
            if (progress != nullptr && progress->cancel_requested.load()) {
                ok = false;
                break;
            }
            const uint64_t left = listed.size - offset;
            const uint32_t length = left < check_piece_size ? (uint32_t)left : check_piece_size;
            DWORD written = 0;
            pace_job_read(offset);
            ok = read_disc_image(image, entry.offset + offset, buffer, length);
            if (ok) {
                blake3_hasher_update(&hasher, buffer, length);
                ok = WriteFile(output.get(), buffer, length, &written, nullptr) && written == length;
                if (!ok) {
                    const DWORD code = GetLastError();
                    note_repair_failure(failure, WriteTarget::File, target, code == 0 ? ERROR_DISK_FULL : code,
                                        listed.size - offset, home);
                }
            }
            if (ok && progress != nullptr) {
                progress->bytes_done.fetch_add(length);
                wake_interface();
            }
        }
        ok = ok && FlushFileBuffers(output.get());
        if (!ok) {
            const bool cancelled = progress != nullptr && progress->cancel_requested.load();
            output.reset();
            DeleteFileW(aside.c_str());
            return cancelled ? RepairStep::Cancelled : RepairStep::NotRepaired;
        }
    }
    if (game_digest_hex(hasher) != listed.digest) {
        DeleteFileW(aside.c_str());
        return RepairStep::NotRepaired;
    }
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // Only an empty folder gives way: what a folder holds is not the manifest's.
        if (!RemoveDirectoryW(target.c_str())) {
            DeleteFileW(aside.c_str());
            damage = FileDamage::FolderInTheWay;
            return RepairStep::NotRepaired;
        }
    } else if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if (!MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        note_repair_failure(failure, WriteTarget::File, target, GetLastError(), 0, home);
        DeleteFileW(aside.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesW(target.c_str(), attributes);
        damage = FileDamage::Unreadable;
        return RepairStep::NotRepaired;
    }
    return RepairStep::Repaired;
}

bool repair_game_files(const std::wstring& game_folder, const std::wstring& image_path, game_files_progress* progress,
                       GameFilesResult& result)
{
    result = GameFilesResult();
    remove_repair_leftovers(extended_folder(game_folder));
    std::string error_text;
    GameManifest manifest;
    bool made_from_image = false;
    bool cancelled = false;
    if (!find_manifest(game_folder, image_path, progress, manifest, made_from_image, result, cancelled)) {
        // Without a manifest of its own, the folder is left exactly as it was.
        if (result.problem != GameFilesProblem::NoManifest && result.problem != GameFilesProblem::WrongImage)
            note_last_check(game_folder, GameFilesWork::Repair, result, cancelled);
        return !cancelled;
    }
    result.files_listed = manifest.files.size();
    result.image_path = manifest.image_path;
    if (made_from_image && !write_game_manifest(game_folder, manifest, error_text)) {
        result.problem = GameFilesProblem::Failed;
        result.error_text = error_text;
        note_last_check(game_folder, GameFilesWork::Repair, result, false);
        return true;
    }
    result.manifest_written = made_from_image;

    // The image first: a wrong one is refused before anything is read at length.
    const bool chosen = !image_path.empty();
    DiscImage image;
    const std::wstring source = chosen ? image_path : utf8_to_wide(manifest.image_path);
    if (!open_disc_image(source, image, error_text)) {
        result.problem = chosen ? GameFilesProblem::Failed : GameFilesProblem::ImageNeeded;
        result.error_text = disc_image_unreadable_prefix + error_text;
        note_last_check(game_folder, GameFilesWork::Repair, result, false);
        return true;
    }
    if (image.context.image_size != manifest.image_size ||
        disc_image_fingerprint(image) != manifest.image_fingerprint) {
        result.problem = chosen ? GameFilesProblem::WrongImage : GameFilesProblem::ImageNeeded;
        note_last_check(game_folder, GameFilesWork::Repair, result, false);
        return true;
    }
    // The image the game came from, found at a new place: the manifest names
    // that place from now on, so the next repair needs no choosing. A
    // manifest that cannot be written keeps the old place; the repair goes on.
    if (chosen && !made_from_image) {
        const std::wstring full = absolute_path(image_path);
        const std::string place = wide_to_utf8(full.empty() ? image_path : full);
        if (place != manifest.image_path) {
            GameManifest moved = manifest;
            moved.image_path = place;
            std::string ignored;
            if (write_game_manifest(game_folder, moved, ignored)) {
                manifest.image_path = place;
                result.image_path = place;
            }
        }
    }

    std::vector<damaged_file> damaged;
    const HashPass pass = check_against(game_folder, manifest, progress, damaged);
    if (pass != HashPass::Done) {
        cancelled = pass == HashPass::Cancelled;
        result.problem = cancelled ? GameFilesProblem::None : GameFilesProblem::Failed;
        note_last_check(game_folder, GameFilesWork::Repair, result, cancelled);
        return !cancelled;
    }

    // Where the folder's files came from: of a path the image lists twice,
    // the entry written last.
    std::unordered_map<std::string, const image_file_entry*> in_image;
    for (const size_t file : image_places(image))
        in_image[path_key(narrow_path(image.files[file].relative_path))] = &image.files[file];
    std::unordered_map<std::string, const manifest_file*> listed;
    for (const manifest_file& file : manifest.files)
        listed[file.relative_path] = &file;
    uint64_t bytes = 0;
    for (const damaged_file& file : damaged)
        bytes += listed[file.relative_path]->size;
    if (progress != nullptr) {
        progress->repairing.store(true);
        progress->files_done.store(0);
        progress->bytes_done.store(0);
        progress->files_total.store(damaged.size());
        progress->bytes_total.store(bytes);
        wake_interface();
    }

    const std::wstring folder = extended_folder(game_folder);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[check_piece_size]);
    for (size_t i = 0; i < damaged.size(); ++i) {
        damaged_file& file = damaged[i];
        const manifest_file& wanted = *listed[file.relative_path];
        const auto found = in_image.find(path_key(file.relative_path));
        RepairStep step = RepairStep::NotRepaired;
        if (found != in_image.end() && found->second->size == wanted.size)
            step = repair_one(folder, wanted, *found->second, image, buffer.get(), progress, file.damage,
                              result.repair_failure);
        if (step == RepairStep::Cancelled) {
            result.damaged.insert(result.damaged.end(), damaged.begin() + (ptrdiff_t)i, damaged.end());
            note_last_check(game_folder, GameFilesWork::Repair, result, true);
            return false;
        }
        if (step == RepairStep::Repaired)
            ++result.repaired;
        else
            result.damaged.push_back(file);
        if (progress != nullptr) {
            progress->files_done.fetch_add(1);
            wake_interface();
        }
    }
    note_last_check(game_folder, GameFilesWork::Repair, result, false);
    return true;
}

// -----------------------------------------------------------------------------
// [SECTION] Summary and the last check
// -----------------------------------------------------------------------------

static const char* damage_word(FileDamage damage)
{
    switch (damage) {
    case FileDamage::Missing:
        return "missing";
    case FileDamage::WrongSize:
        return "wrong size";
    case FileDamage::WrongContent:
        return "wrong BLAKE3";
    case FileDamage::Unreadable:
        return "cannot be read or replaced";
    case FileDamage::FolderInTheWay:
        return "a folder is in its place";
    }
    return "damaged";
}

std::string game_files_summary(GameFilesWork work, const GameFilesResult& result, bool cancelled)
{
    const std::string name = work == GameFilesWork::Verify ? "verify" : "repair";
    // Must come before the switch, since a cancelled run has the problem None and would otherwise
    // read as intact.
    if (cancelled)
        return name + ": cancelled";
    switch (result.problem) {
    case GameFilesProblem::NoManifest:
        return name + ": not possible without the disc image (" + result.error_text + ")";
    case GameFilesProblem::ImageNeeded:
        return name + ": the disc image the game was installed from is missing or changed";
    case GameFilesProblem::WrongImage:
        return name + ": refused a disc image that is not the one the game was installed from";
    case GameFilesProblem::Failed:
        return name + ": failed: " + result.error_text;
    case GameFilesProblem::None:
        break;
    }
    std::string text = name + ": ";
    if (work == GameFilesWork::Repair)
        text += std::to_string(result.repaired) + " repaired, ";
    if (result.damaged.empty()) {
        text += "all " + std::to_string(result.files_listed) + " game files intact";
    } else {
        text += std::to_string(result.damaged.size()) + " of " + std::to_string(result.files_listed) +
                " game files damaged or missing:";
        // At most ten names are written out: 13 damaged files give ten names and " and 3 more".
        const size_t shown = result.damaged.size() < 10 ? result.damaged.size() : 10;
        for (size_t i = 0; i < shown; ++i)
            text += std::string(i == 0 ? " " : ", ") + result.damaged[i].relative_path + " (" +
                    damage_word(result.damaged[i].damage) + ")";
        if (shown < result.damaged.size())
            text += " and " + std::to_string(result.damaged.size() - shown) + " more";
    }
    if (result.manifest_written)
        text += "; manifest made from the chosen disc image";
    return text;
}

static void note_last_check(const std::wstring& game_folder, GameFilesWork work, const GameFilesResult& result,
                            bool cancelled)
{
    SYSTEMTIME now = {};
    GetSystemTime(&now);
    char stamp[40];
    snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u UTC ", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute);
    const std::string line = stamp + game_files_summary(work, result, cancelled) + "\r\n";
    const std::wstring path = path_join(extended_folder(game_folder), last_check_note_name);
    unique_handle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    DWORD written = 0;
    const bool whole = WriteFile(file.get(), line.data(), (DWORD)line.size(), &written, nullptr) &&
                       written == line.size();
    // A note cut short (a full disk) tells nothing true: none is left.
    if (!close_now(file) || !whole)
        DeleteFileW(path.c_str());
    else
        DeleteFileW(path_join(extended_folder(game_folder), earlier_last_check_note_name).c_str());
}

std::string last_game_files_check(const std::wstring& game_folder)
{
    const std::wstring path = path_join(extended_folder(game_folder), last_check_note_name);
    unique_handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        // An earlier launcher's check, under the earlier name.
        const std::wstring earlier = path_join(extended_folder(game_folder), earlier_last_check_note_name);
        file.reset(CreateFileW(earlier.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    if (!file)
        return std::string();
    char text[4096];
    DWORD got = 0;
    if (!ReadFile(file.get(), text, sizeof text - 1, &got, nullptr))
        return std::string();
    std::string line(text, got);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// -----------------------------------------------------------------------------
// [SECTION] The job
// -----------------------------------------------------------------------------

// Owned by the interface thread.
static std::unique_ptr<game_files_job> current_job;

// The body of the detached thread. It is noexcept, so an exception that got out would end the
// process; each path must also take the status out of Running, or cancel_game_files_job_and_wait
// would wait forever.
static void run_game_files_job(game_files_job* job) noexcept
{
    try {
        GameFilesResult result;
        const bool finished = job->work == GameFilesWork::Verify
                                  ? verify_game_files(job->game_folder, job->image_path, job, result)
                                  : repair_game_files(job->game_folder, job->image_path, job, result);
        // Stored before the status changes, because the interface thread may read the result, or
        // destroy the job, as soon as it sees the new state.
        job->result = std::move(result);
        const JobState ended = !finished                                       ? JobState::Cancelled
                               : job->result.problem == GameFilesProblem::None ? JobState::Succeeded
                                                                               : JobState::Failed;
        job->status.exchange(ended);  // the record is not touched after this
    } catch (...) {
        // Storing the error can itself throw, for instance when memory has run out. The job then
        // still ends as Failed, perhaps without a text.
        try {
            job->result = GameFilesResult();
            job->result.problem = GameFilesProblem::Failed;
            job->result.error_text = current_exception_text();
        } catch (...) {
        }
        job->status.exchange(JobState::Failed);
    }
    // Uses nothing of the job, which may already be gone by now.
    wake_interface();
}

// Returns false only while another job runs. A thread that cannot be started still gives true,
// with a job that has already Failed, so the caller learns of it in the same way as of any failed
// run.
bool start_game_files_job(GameFilesWork work, const std::wstring& game_folder, const std::wstring& image_path)
{
    if (game_files_job_running())
        return false;
    std::unique_ptr<game_files_job> job(new game_files_job());
    job->work = work;
    job->game_folder = game_folder;
    job->image_path = image_path;
    // Frees the previous job, which has ended; pointers from current_game_files_job to it are no
    // longer valid.
    current_job = std::move(job);
    // Set before the thread starts. Set afterwards, it could overwrite the final state of a job
    // that ended quickly.
    current_job->status.store(JobState::Running);
    game_files_job* started = current_job.get();
    if (!start_detached_thread([started]() { run_game_files_job(started); })) {
        started->result.problem = GameFilesProblem::Failed;
        started->result.error_text = "could not start a thread";
        started->status.store(JobState::Failed);
    }
    return true;
}

game_files_job* current_game_files_job()
{
    return current_job.get();
}

// Also false when there is no job at all, so callers need no null check of their own.
bool game_files_job_running()
{
    return current_job && current_job->status.load() == JobState::Running;
}

// Does nothing while the job runs, because its thread holds a plain pointer to the record.
void destroy_game_files_job()
{
    if (current_job && current_job->status.load() != JobState::Running)
        current_job.reset();
}

// Blocks the calling thread until the worker has published its end. The job and its result remain
// until destroy_game_files_job or the next start.
void cancel_game_files_job_and_wait()
{
    if (!game_files_job_running())
        return;
    current_job->cancel_requested.store(true);
    // The thread is detached and cannot be joined, so its status is polled every 20 ms. Hashing
    // and repair look at the request before each piece of 1 MiB, and a run already past its last
    // piece may still end as Succeeded.
    while (current_job->status.load() == JobState::Running)
        Sleep(20);
}
