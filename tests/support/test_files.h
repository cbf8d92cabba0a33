// File helpers for tests that run under Wine: scratch folders, whole-file
// reads and writes, tree listings, and an image_sink backed by a real file.
// Paths are wide; reads and writes go through the extended-length form so
// that names such as CON and deep trees work.
#pragma once

#include "xdvdfs_image.h"

#include <functional>
#include <map>
#include <string>

// A fresh, empty folder below the temporary folder, unique to this process.
std::wstring make_scratch_folder(const std::wstring& name);

bool write_whole_file(const std::wstring& path, const std::string& bytes);
// The same, creating the file's missing parent folders first.
bool write_file_making_folders(const std::wstring& path, const std::string& bytes);
bool read_whole_file(const std::wstring& path, std::string& bytes);

// Every file below folder, by relative path, with its contents; folders map to
// "<dir>" and links to folders to "<link>" (not entered). Missing folder: empty map.
std::map<std::wstring, std::string> list_tree(const std::wstring& folder);

// list_tree of a game folder without the launcher's own notes in it (the
// manifest of the game files and the last check), for comparison with the
// image's tree.
std::map<std::wstring, std::string> list_game_tree(const std::wstring& folder);

// The same shape built from an image tree, for comparison with list_tree.
std::map<std::wstring, std::string> expected_tree(const std::vector<tree_item>& items);

// Writes a tree as plain files below folder (created with its parents), the
// way an earlier install or a user left them.
void put_tree(const std::wstring& folder, const std::vector<tree_item>& items);

// Empty when both listings match, else the first path that differs.
std::string tree_difference(const std::map<std::wstring, std::string>& actual,
                            const std::map<std::wstring, std::string>& expected);

// Writes image files through CreateFileW (sparse tails stay sparse under Wine).
struct file_image {
    std::wstring path;
    void* handle = nullptr;
    image_sink sink;
};
bool open_file_image(file_image& image, const std::wstring& path);
void close_file_image(file_image& image);

// Builds a whole-tree image at path; empty text on success.
std::string write_tree_image_file(const std::wstring& path, const std::vector<tree_item>& root,
                                  uint64_t partition_base = 0);

// A file of the given size whose contents are a hole: no disk space, and
// zeros when read.
bool make_sparse_file(const std::wstring& path, int64_t size);

// Deterministic incompressible-looking bytes.
std::string pattern_bytes(size_t length, uint32_t seed);

// A default.xex of 1 MiB and six sparse files of 256 MiB: an image of it is
// cheap to make; install_runner.exe holds its copy after
// runner_hold_after_bytes when told, so that a test kills it mid-copy.
std::vector<tree_item> slow_copy_tree();
constexpr uint64_t runner_hold_after_bytes = 8u << 20;

// Any file directly in folder holds data (an install's staging has begun).
bool folder_has_file_data(const std::wstring& folder);

// Under Wine: the Unix path behind a Windows path (empty elsewhere).
std::string unix_path(const std::wstring& path);

// Under Wine: runs a host (Unix) command line such as "/bin/ln -s a b" and
// waits for it with a bound; true when it ran and exited with 0.
bool run_host_command(const std::string& command_line);

// UTF-8 of a wide path, for failure messages.
std::string narrow(const std::wstring& text);

// Makes a folder immutable (chattr +i) for as long as it lives, so that
// creating, renaming or removing anything in it fails for real under Wine,
// where an open file does not block a rename. active tells whether it took.
struct immutable_folder {
    explicit immutable_folder(const std::wstring& folder);
    immutable_folder(const immutable_folder&) = delete;
    immutable_folder& operator=(const immutable_folder&) = delete;
    ~immutable_folder();
    std::string unix_name;
    bool active = false;
};

// A small file system (tmpfs of size, such as "2m") mounted on a folder for as
// long as it lives: a disk that fills up. mounted tells whether it took.
struct small_disk {
    small_disk(const std::wstring& folder, const char* size);
    small_disk(const small_disk&) = delete;
    small_disk& operator=(const small_disk&) = delete;
    ~small_disk();
    std::string unix_folder;
    bool mounted = false;
};

// Polls done every step_ms until it holds (true) or timeout_ms have passed
// (false).
bool wait_until(unsigned long timeout_ms, const std::function<bool()>& done, unsigned long step_ms = 10);
