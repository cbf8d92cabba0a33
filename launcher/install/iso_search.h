// The search for disc images in the places a user keeps them, so that a
// controller can pick one without the system's file dialog: the launcher's
// folder, the user's Downloads, Desktop and Documents, and the top level of
// every fixed or removable drive. The search stops at a bound of folders and
// of time, and runs on a thread of its own; the Install page draws what it
// published.
//
// search_iso_files runs on the calling thread. start_iso_search and
// iso_search_view may be called from any thread; the published record is
// copied under its mutex, and the interface is woken when a search ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct IsoFile {
    std::wstring path;
    std::wstring name;    // the file name alone
    std::wstring folder;  // the folder holding it
    uint64_t size = 0;
    uint64_t write_time = 0;  // FILETIME, 100 ns units since 1601
};

struct IsoSearchRoot {
    std::wstring folder;
    int depth = 0;  // folder levels below it to look into; 0: the folder alone
};

struct IsoSearchBounds {
    size_t max_folders = 400;  // folders listed, over all roots
    uint64_t max_ms = 3000;    // GetTickCount64 time
    size_t max_files = 50;     // kept, the newest
};

struct IsoSearchResult {
    std::vector<IsoFile> files;  // newest first; a file reached twice is listed once
    size_t folders_read = 0;
    bool bound_reached = false;  // folders or time ran out before every folder was read
};

// Lists the .iso files (any case) in the roots, breadth first. Folders that
// cannot be read are passed over.
[[nodiscard]] IsoSearchResult search_iso_files(const std::vector<IsoSearchRoot>& roots, const IsoSearchBounds& bounds);

// The usual places, in the order they are searched.
[[nodiscard]] std::vector<IsoSearchRoot> usual_iso_folders();

struct IsoSearchView {
    bool started = false;  // a search has been started in this run
    bool running = false;
    IsoSearchResult result;  // of the last search that ended
};

// Starts a search of the usual places on a thread of its own, unless one runs.
void start_iso_search();
[[nodiscard]] IsoSearchView iso_search_view();
