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
#include "platform/thread_safety.h"

#include <functional>
#include <memory>
#include <thread>
#include <unordered_map>
#include <windows.h>

// [SECTION] Paths
// [SECTION] Digests on several threads
// [SECTION] Verify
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
    const std::wstring full = absolute_path(folder);
    return extended_length_path(full.empty() ? folder : full);
}

static std::wstring listed_path(const std::wstring& extended_game_folder, const std::string& relative_path)
{
    return path_join(extended_game_folder, std::wstring(relative_path.begin(), relative_path.end()));
}

// -----------------------------------------------------------------------------
// [SECTION] Digests on several threads
// -----------------------------------------------------------------------------

// Reads length bytes at offset of file number `file`; one reader per thread.
using PieceReader = std::function<bool(uint32_t file, uint64_t offset, void* buffer, uint32_t length)>;

// How a pass over the files ended: a cancel is an outcome of its own, never
// told by the error text.
enum class HashPass { Done, Failed, Cancelled };

// The digest of each file of sizes (empty where a piece could not be read),
// its pieces spread over extract_hashing_threads() threads in order, so that
// the reads move through the files as one sequential pass would. Failed, with
// error_text, when BCrypt failed.
static HashPass digest_files(const std::vector<uint64_t>& sizes, const std::function<PieceReader()>& make_reader,
                             game_files_progress* progress, std::vector<std::string>& digests, std::string& error_text)
{
    const size_t files = sizes.size();
    std::vector<uint64_t> first_piece(files);
    std::vector<uint32_t> piece_file;
    uint64_t total_pieces = 0;
    for (size_t f = 0; f < files; ++f) {
        first_piece[f] = total_pieces;
        total_pieces += piece_count(sizes[f]);
    }
    piece_file.resize((size_t)total_pieces);
    for (size_t f = 0; f < files; ++f)
        for (uint64_t p = 0; p < piece_count(sizes[f]); ++p)
            piece_file[(size_t)(first_piece[f] + p)] = (uint32_t)f;

    std::vector<uint8_t> piece_digests((size_t)(total_pieces * sha256_length));
    std::unique_ptr<std::atomic<uint64_t>[]> pieces_left(new std::atomic<uint64_t>[files]);
    std::unique_ptr<std::atomic<bool>[]> unreadable(new std::atomic<bool>[files]);
    for (size_t f = 0; f < files; ++f) {
        pieces_left[f].store(piece_count(sizes[f]));
        unreadable[f].store(false);
        if (sizes[f] == 0 && progress != nullptr)
            progress->files_done.fetch_add(1);
    }
    std::atomic<uint64_t> next{0};
    std::atomic<bool> stop{false};
    struct {
        annotated_mutex lock;
        std::string text QUILLMAR_GUARDED_BY(lock);
    } failure;

    const auto work = [&]() {
        piece_hasher hasher;
        if (!open_piece_hasher(hasher)) {
            mutex_lock guard(failure.lock);
            failure.text = "cannot compute SHA-256 (BCrypt refused)";
            stop.store(true);
            return;
        }
        const PieceReader read = make_reader();
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[piece_digest_size]);
        for (;;) {
            if (stop.load() || (progress != nullptr && progress->cancel_requested.load()))
                return;
            const uint64_t g = next.fetch_add(1);
            if (g >= total_pieces)
                return;
            const uint32_t f = piece_file[(size_t)g];
            const uint64_t offset = (g - first_piece[f]) * piece_digest_size;
            const uint64_t left = sizes[f] - offset;
            const uint32_t length = left < piece_digest_size ? (uint32_t)left : piece_digest_size;
            if (!unreadable[f].load()) {
                pace_job_read(g * piece_digest_size);
                if (!read(f, offset, buffer.get(), length)) {
                    unreadable[f].store(true);
                } else if (!sha256_bytes(hasher, buffer.get(), length, &piece_digests[(size_t)(g * sha256_length)])) {
                    mutex_lock guard(failure.lock);
                    failure.text = "cannot compute SHA-256 (BCrypt refused)";
                    stop.store(true);
                    return;
                }
            }
            if (progress != nullptr) {
                progress->bytes_done.fetch_add(length);
                if (pieces_left[f].fetch_sub(1) == 1)
                    progress->files_done.fetch_add(1);
                wake_interface();
            }
        }
    };

    const uint64_t wanted = extract_hashing_threads();
    const unsigned thread_count = (unsigned)(total_pieces < wanted ? (total_pieces == 0 ? 1 : total_pieces) : wanted);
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
    {
        mutex_lock guard(failure.lock);  // every thread has ended; the lock is the rule
        if (!failure.text.empty()) {
            error_text = failure.text;
            return HashPass::Failed;
        }
    }
    if (progress != nullptr && progress->cancel_requested.load() && next.load() < total_pieces)
        return HashPass::Cancelled;

    piece_hasher hasher;
    if (!open_piece_hasher(hasher)) {
        error_text = "cannot compute SHA-256 (BCrypt refused)";
        return HashPass::Failed;
    }
    digests.assign(files, std::string());
    for (size_t f = 0; f < files; ++f) {
        if (unreadable[f].load())
            continue;
        const uint64_t pieces = piece_count(sizes[f]);
        digests[f] =
            file_digest_of_pieces(hasher,
                                  pieces == 0 ? nullptr : &piece_digests[(size_t)(first_piece[f] * sha256_length)],
                                  pieces);
    }
    return HashPass::Done;
}

// A reader of files below a folder that keeps the last file it opened open.
static std::function<PieceReader()> folder_readers(const std::wstring& extended_game_folder,
                                                   const std::vector<const manifest_file*>& files)
{
    return [&extended_game_folder, &files]() -> PieceReader {
        struct OpenFile {
            uint32_t index = UINT32_MAX;
            unique_handle handle;
        };
        std::shared_ptr<OpenFile> open(new OpenFile());
        return [&extended_game_folder, &files, open](uint32_t file, uint64_t offset, void* buffer, uint32_t length) {
            if (open->index != file) {
                open->index = file;
                const std::wstring path = listed_path(extended_game_folder, files[file]->relative_path);
                open->handle.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
            }
            if (!open->handle)
                return false;
            OVERLAPPED overlapped = {};
            overlapped.Offset = (DWORD)(offset & 0xFFFFFFFFu);
            overlapped.OffsetHigh = (DWORD)(offset >> 32);
            DWORD got = 0;
            return ReadFile(open->handle.get(), buffer, length, &got, &overlapped) && got == length;
        };
    };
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
    std::vector<uint64_t> sizes;
    for (const image_file_entry& entry : image.files)
        sizes.push_back(entry.size);
    if (progress != nullptr) {
        progress->files_total.store(sizes.size());
        progress->bytes_total.store(image.total);
    }
    std::vector<std::string> digests;
    const HashPass pass = digest_files(
        sizes,
        [&image]() -> PieceReader {
            return [&image](uint32_t file, uint64_t offset, void* buffer, uint32_t length) {
                return read_disc_image(image, image.files[file].offset + offset, buffer, length);
            };
        },
        progress, digests, error_text);
    if (progress != nullptr) {
        progress->files_done.store(0);
        progress->bytes_done.store(0);
    }
    if (pass != HashPass::Done)
        return pass;
    for (size_t f = 0; f < image.files.size(); ++f) {
        if (digests[f].empty()) {
            error_text = "cannot read the disc image";
            return HashPass::Failed;
        }
        manifest_file listed;
        listed.relative_path.assign(image.files[f].relative_path.begin(), image.files[f].relative_path.end());
        listed.size = image.files[f].size;
        listed.digest = digests[f];
        manifest.files.push_back(std::move(listed));
    }
    return HashPass::Done;
}

// -----------------------------------------------------------------------------
// [SECTION] Verify
// -----------------------------------------------------------------------------

// Checks every listed file; damaged gets those that fail, in manifest order.
// Failed, with error_text, when hashing failed.
static HashPass check_against(const std::wstring& game_folder, const GameManifest& manifest,
                              game_files_progress* progress, std::vector<damaged_file>& damaged,
                              std::string& error_text)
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
    // The quick look first: what is missing or of another size is not read.
    std::vector<const manifest_file*> to_hash;
    std::vector<size_t> to_hash_index;
    std::vector<bool> bad(manifest.files.size(), false);
    std::vector<FileDamage> damage(manifest.files.size(), FileDamage::Missing);
    for (size_t i = 0; i < manifest.files.size(); ++i) {
        const manifest_file& file = manifest.files[i];
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        const std::wstring path = listed_path(folder, file.relative_path);
        if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
            const DWORD code = GetLastError();
            bad[i] = true;
            damage[i] = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? FileDamage::Missing
                                                                                     : FileDamage::Unreadable;
        } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            bad[i] = true;
            damage[i] = FileDamage::FolderInTheWay;
        } else if ((((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow) != file.size) {
            bad[i] = true;
            damage[i] = FileDamage::WrongSize;
        }
        if (bad[i]) {
            if (progress != nullptr) {
                progress->files_done.fetch_add(1);
                progress->bytes_done.fetch_add(file.size);
            }
        } else {
            to_hash.push_back(&file);
            to_hash_index.push_back(i);
        }
    }
    std::vector<uint64_t> sizes;
    for (const manifest_file* file : to_hash)
        sizes.push_back(file->size);
    std::vector<std::string> digests;
    const HashPass pass = digest_files(sizes, folder_readers(folder, to_hash), progress, digests, error_text);
    if (pass != HashPass::Done)
        return pass;
    for (size_t k = 0; k < to_hash.size(); ++k) {
        const size_t i = to_hash_index[k];
        if (digests[k].empty()) {
            bad[i] = true;
            damage[i] = FileDamage::Unreadable;
        } else if (digests[k] != to_hash[k]->digest) {
            bad[i] = true;
            damage[i] = FileDamage::WrongContent;
        }
    }
    for (size_t i = 0; i < manifest.files.size(); ++i)
        if (bad[i])
            damaged.push_back({manifest.files[i].relative_path, damage[i]});
    return HashPass::Done;
}

static void note_last_check(const std::wstring& game_folder, GameFilesWork work, const GameFilesResult& result,
                            bool cancelled);

// The manifest of game_folder, or one made from image_path when it has none
// (written into the folder once the check has run). False with the result's
// problem set when there is neither.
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
        result.error_text = "cannot read the disc image: " + error_text;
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
    GameManifest manifest;
    bool made_from_image = false;
    bool cancelled = false;
    if (!find_manifest(game_folder, image_path, progress, manifest, made_from_image, result, cancelled)) {
        if (result.problem != GameFilesProblem::NoManifest)
            note_last_check(game_folder, GameFilesWork::Verify, result, cancelled);
        return !cancelled;
    }
    result.files_listed = manifest.files.size();
    result.image_path = manifest.image_path;
    std::string error_text;
    const HashPass pass = check_against(game_folder, manifest, progress, result.damaged, error_text);
    if (pass != HashPass::Done) {
        cancelled = pass == HashPass::Cancelled;
        result.problem = cancelled ? GameFilesProblem::None : GameFilesProblem::Failed;
        result.error_text = error_text;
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
static RepairStep repair_one(const std::wstring& folder, const manifest_file& listed, const image_file_entry& entry,
                             const DiscImage& image, piece_hasher& hasher, uint8_t* buffer,
                             game_files_progress* progress, FileDamage& damage)
{
    const std::wstring target = listed_path(folder, listed.relative_path);
    const std::wstring aside = target + repair_aside_suffix;
    create_directories(parent_path(target));
    std::vector<uint8_t> digests((size_t)(piece_count(listed.size) * sha256_length));
    {
        unique_handle output(
            CreateFileW(aside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!output)
            return RepairStep::NotRepaired;
        bool ok = true;
        for (uint64_t piece = 0; ok && piece < piece_count(listed.size); ++piece) {
            if (progress != nullptr && progress->cancel_requested.load()) {
                ok = false;
                break;
            }
            const uint64_t offset = piece * piece_digest_size;
            const uint64_t left = listed.size - offset;
            const uint32_t length = left < piece_digest_size ? (uint32_t)left : piece_digest_size;
            DWORD written = 0;
            pace_job_read(offset);
            ok = read_disc_image(image, entry.offset + offset, buffer, length) &&
                 sha256_bytes(hasher, buffer, length, &digests[(size_t)(piece * sha256_length)]) &&
                 WriteFile(output.get(), buffer, length, &written, nullptr) && written == length;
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
    if (file_digest_of_pieces(hasher, digests.empty() ? nullptr : digests.data(), piece_count(listed.size)) !=
        listed.digest) {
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
    std::string error_text;
    GameManifest manifest;
    bool made_from_image = false;
    bool cancelled = false;
    if (!find_manifest(game_folder, image_path, progress, manifest, made_from_image, result, cancelled)) {
        if (result.problem != GameFilesProblem::NoManifest)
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
        result.error_text = "cannot read the disc image: " + error_text;
        note_last_check(game_folder, GameFilesWork::Repair, result, false);
        return true;
    }
    if (image.context.image_size != manifest.image_size ||
        disc_image_fingerprint(image) != manifest.image_fingerprint) {
        result.problem = chosen ? GameFilesProblem::WrongImage : GameFilesProblem::ImageNeeded;
        note_last_check(game_folder, GameFilesWork::Repair, result, false);
        return true;
    }

    std::vector<damaged_file> damaged;
    const HashPass pass = check_against(game_folder, manifest, progress, damaged, error_text);
    if (pass != HashPass::Done) {
        cancelled = pass == HashPass::Cancelled;
        result.problem = cancelled ? GameFilesProblem::None : GameFilesProblem::Failed;
        result.error_text = error_text;
        note_last_check(game_folder, GameFilesWork::Repair, result, cancelled);
        return !cancelled;
    }

    std::unordered_map<std::string, const image_file_entry*> in_image;
    for (const image_file_entry& entry : image.files)
        in_image[std::string(entry.relative_path.begin(), entry.relative_path.end())] = &entry;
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

    piece_hasher hasher;
    if (!open_piece_hasher(hasher)) {
        result.problem = GameFilesProblem::Failed;
        result.error_text = "cannot compute SHA-256 (BCrypt refused)";
        result.damaged = damaged;
        note_last_check(game_folder, GameFilesWork::Repair, result, false);
        return true;
    }
    const std::wstring folder = extended_folder(game_folder);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[piece_digest_size]);
    for (size_t i = 0; i < damaged.size(); ++i) {
        damaged_file& file = damaged[i];
        const manifest_file& wanted = *listed[file.relative_path];
        const auto found = in_image.find(file.relative_path);
        RepairStep step = RepairStep::NotRepaired;
        if (found != in_image.end() && found->second->size == wanted.size)
            step = repair_one(folder, wanted, *found->second, image, hasher, buffer.get(), progress, file.damage);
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
        return "wrong SHA-256";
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
    const unique_handle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file)
        static_cast<void>(WriteFile(file.get(), line.data(), (DWORD)line.size(), &written, nullptr));
}

std::string last_game_files_check(const std::wstring& game_folder)
{
    const std::wstring path = path_join(extended_folder(game_folder), last_check_note_name);
    const unique_handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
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

static void run_game_files_job(game_files_job* job) noexcept
{
    try {
        GameFilesResult result;
        const bool finished = job->work == GameFilesWork::Verify
                                  ? verify_game_files(job->game_folder, job->image_path, job, result)
                                  : repair_game_files(job->game_folder, job->image_path, job, result);
        job->result = std::move(result);
        const JobState ended = !finished                                       ? JobState::Cancelled
                               : job->result.problem == GameFilesProblem::None ? JobState::Succeeded
                                                                               : JobState::Failed;
        job->status.exchange(ended);  // the record is not touched after this
    } catch (...) {
        try {
            job->result = GameFilesResult();
            job->result.problem = GameFilesProblem::Failed;
            job->result.error_text = current_exception_text();
        } catch (...) {
        }
        job->status.exchange(JobState::Failed);
    }
    wake_interface();
}

bool start_game_files_job(GameFilesWork work, const std::wstring& game_folder, const std::wstring& image_path)
{
    if (game_files_job_running())
        return false;
    std::unique_ptr<game_files_job> job(new game_files_job());
    job->work = work;
    job->game_folder = game_folder;
    job->image_path = image_path;
    current_job = std::move(job);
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

bool game_files_job_running()
{
    return current_job && current_job->status.load() == JobState::Running;
}

void destroy_game_files_job()
{
    if (current_job && current_job->status.load() != JobState::Running)
        current_job.reset();
}

void cancel_game_files_job_and_wait()
{
    if (!game_files_job_running())
        return;
    current_job->cancel_requested.store(true);
    while (current_job->status.load() == JobState::Running)
        Sleep(20);
}
