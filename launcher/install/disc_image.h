// Extraction of an Xbox 360 disc image (XDVDFS) into a folder.
//
// extract_disc_image runs wholly on the calling thread: the install job's
// worker, or the main thread in the --extract-iso mode. It shares only the
// optional extract_progress record with the interface thread. Error texts are
// short English texts, set once where the failure happens.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// Owned by the caller. The extractor writes bytes_done, bytes_total,
// current_file (under lock) and refused_name, and only reads cancel_requested.
struct extract_progress {
    std::atomic<uint64_t> bytes_done{0};
    std::atomic<uint64_t> bytes_total{0};
    std::atomic<bool> cancel_requested{false};
    std::mutex lock;           // guards current_file
    std::string current_file;  // relative path of the file being copied
    // The raw bytes of the name the walk refused as unsafe, when it refused
    // one. Written before the extraction returns; an install job publishes it
    // with its outcome, like result_text.
    std::string refused_name;
};

// Whether the file opens and holds an XDVDFS volume at one of its partition
// bases: a few small reads, no walk. What an install of it would start with.
[[nodiscard]] bool holds_xdvdfs_volume(const std::wstring& image_path);

// Extracts every file of the image below destination_folder, which is created
// with its missing parents. On failure error_text gets one message and files
// written so far stay; on success error_text is left as it was.
[[nodiscard]] bool extract_disc_image(const std::wstring& image_path, const std::wstring& destination_folder,
                                      extract_progress* progress, std::string& error_text);
