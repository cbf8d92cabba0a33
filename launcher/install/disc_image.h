// Extraction of an Xbox 360 disc image (XDVDFS) into a folder.
//
// extract_disc_image runs wholly on the calling thread: the install job's
// worker, or the main thread in the --extract-iso mode. It shares only the
// optional extract_progress record with the interface thread. Error texts are
// short English texts, set once where the failure happens.
#pragma once

#include "install/game_manifest_rules.h"
#include "install/xdvdfs.h"
#include "platform/handles.h"
#include "platform/thread_safety.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Owned by the caller. The extractor writes bytes_done, bytes_total,
// current_file (under lock), refused_name and ended_by_cancel, and only reads
// cancel_requested.
struct extract_progress {
    std::atomic<uint64_t> bytes_done{0};
    std::atomic<uint64_t> bytes_total{0};
    std::atomic<bool> cancel_requested{false};
    annotated_mutex lock;
    std::string current_file QUILLMAR_GUARDED_BY(lock);  // relative path of the file being copied
    // The raw bytes of the name the walk refused as unsafe, when it refused
    // one. Written before the extraction returns; an install job publishes it
    // with its outcome, like result_text.
    std::string refused_name;
    // The extraction failed because the user's cancel stopped it (its error
    // text then reads "cancelled"); false for every other outcome. Written
    // before the extraction returns, like refused_name.
    bool ended_by_cancel = false;
};

// Whether the file opens and holds an XDVDFS volume at one of its partition
// bases: a few small reads, no walk. What an install of it would start with.
[[nodiscard]] bool holds_xdvdfs_volume(const std::wstring& image_path);

// Asked once the walk has found default.xex and before anything is written,
// with the SHA-256 of default.xex as the image holds it (64 upper-case
// hexadecimal digits). True lets the extraction go on; false stops it with
// the error text the check set ("cancelled" when a cancel stopped it). Called
// on the extracting thread, and may wait there.
using DiscCheck = std::function<bool(const std::string& xex_digest, std::string& error_text)>;

// Extracts every file of the image below destination_folder, which is created
// with its missing parents. On failure error_text gets one message and files
// written so far stay; on success error_text is left as it was.
//
// A few copying threads share the work: each takes the next file (the
// largest first) and reads, hashes and writes the whole of it with a buffer
// of its own, in pieces of extract_piece_size. A path the image lists twice,
// in any letter case, is written once, from its last entry. With a manifest
// given, it receives the image's identity and one entry for every place
// written: path, size and the BLAKE3 of the bytes written; without one
// nothing is hashed. A cancel stops every thread after its current piece
// (the files being copied stay partly written), and the progress record's
// ended_by_cancel tells the caller that the cancel ended the run.
// With a check given, default.xex is read and hashed first (a cancel stops
// that too) and the check decides, before the destination is created.
[[nodiscard]] bool extract_disc_image(const std::wstring& image_path, const std::wstring& destination_folder,
                                      extract_progress* progress, std::string& error_text,
                                      GameManifest* manifest = nullptr, const DiscCheck* check = nullptr);

constexpr uint32_t extract_piece_size = 1024 * 1024;
// Four copying threads: more streams of writes into the page cache went no
// faster where this was measured, and the creation of many small files overlaps.
constexpr unsigned extract_copying_threads = 4;

// [SECTION] Reading an image for the game files' check and repair

// An image opened and walked: its file list in walk order.
struct DiscImage {
    unique_handle file;
    ImageContext context;
    std::vector<image_file_entry> files;
    std::vector<std::wstring> directories;
    uint64_t total = 0;  // bytes of all files
};

// Opens the image, finds its volume, walks it and checks that it holds a
// game; false with the extractor's texts.
[[nodiscard]] bool open_disc_image(const std::wstring& image_path, DiscImage& image, std::string& error_text);

// Positional read of the image's bytes; false on a failed or short read.
[[nodiscard]] bool read_disc_image(const DiscImage& image, uint64_t offset, void* buffer, uint32_t length);

// The image's fingerprint: SHA-256 over its size and the samples of
// fingerprint_sample_offsets, 64 upper-case hexadecimal digits; empty when
// a sample cannot be read or hashed.
[[nodiscard]] std::string disc_image_fingerprint(const DiscImage& image);
