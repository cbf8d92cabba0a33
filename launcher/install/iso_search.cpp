/*
 * Finds disc images by walking folders breadth first, each queued with the number of levels still
 * allowed below it, and keeps the newest files within the given bounds. The walk works on local
 * data alone. start_iso_search runs it on a detached thread over usual_iso_folders, stores the
 * outcome in iso_search under iso_search_mutex and then wakes the interface, which can take a copy
 * through iso_search_view.
 */
#include "install/iso_search.h"

#include "platform/folders.h"
#include "platform/handles.h"
#include "platform/interface_wake.h"
#include "platform/job_thread.h"
#include "platform/thread_safety.h"
#include "platform/path_rules.h"

#include <algorithm>
#include <deque>
#include <set>
#include <windows.h>
#include <knownfolders.h>

// [SECTION] Search
// [SECTION] Places
// [SECTION] Background search

// -----------------------------------------------------------------------------
// [SECTION] Search
// -----------------------------------------------------------------------------

static bool has_iso_extension(const wchar_t* name)
{
    const size_t length = wcslen(name);
    // Compares the last four characters in any letter case, so "Disc.ISO" counts. A file named
    // just ".iso" does not, as the length must exceed 4.
    return length > 4 && _wcsicmp(name + length - 4, L".iso") == 0;
}

// Makes keys for comparison only; the paths in the results keep their own spelling.
static std::wstring lower_case(std::wstring text)
{
    if (!text.empty())
        CharLowerBuffW(&text[0], (DWORD)text.size());
    return text;
}

// What names a folder on its volume, so that one reached under two names
// (Downloads and Documents may be one folder) is read once; its lower-case
// path when the file system tells nothing.
static std::wstring folder_identity(const std::wstring& folder)
{
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder. Asking only for
    // attributes, with full sharing, keeps the handle out of the way of other programs.
    unique_handle handle(CreateFileW(extended_length_path(folder).c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (handle) {
        BY_HANDLE_FILE_INFORMATION information;
        const bool known = GetFileInformationByHandle(handle.get(), &information) != 0;
        handle.reset();
        // An index of 0 is taken as not told. Otherwise volume 10 with the index halves 1 and 5
        // gives "10:4294967301"; the volume is needed because an index is unique only within its
        // own.
        if (known && (information.nFileIndexHigh != 0 || information.nFileIndexLow != 0))
            return std::to_wstring(information.dwVolumeSerialNumber) + L":" +
                   std::to_wstring(((uint64_t)information.nFileIndexHigh << 32) | information.nFileIndexLow);
    }
    return lower_case(folder);
}

// Equal times fall back to the path, so the order does not depend on how the folders were read,
// and neither does the choice of files dropped at the limit.
static bool newer_first(const IsoFile& a, const IsoFile& b)
{
    if (a.write_time != b.write_time)
        return a.write_time > b.write_time;
    return a.path < b.path;
}

IsoSearchResult search_iso_files(const std::vector<IsoSearchRoot>& roots, const IsoSearchBounds& bounds)
{
    IsoSearchResult result;
    const ULONGLONG deadline = GetTickCount64() + bounds.max_ms;
    std::set<std::wstring> seen_files;
    std::set<std::wstring> seen_folders;
    // Taken from the front and added to at the back, so every root is read before any subfolder
    // and a bound cuts off the deeper folders first.
    std::deque<IsoSearchRoot> queue(roots.begin(), roots.end());
    while (!queue.empty()) {
        // The bounds are looked at between folders, so a folder once begun is read to its end even
        // past the deadline. bound_reached means that folders were still waiting: with a limit of
        // 3 and just 3 folders the queue runs empty first and it stays false.
        if (result.folders_read >= bounds.max_folders || GetTickCount64() >= deadline) {
            result.bound_reached = true;
            break;
        }
        const IsoSearchRoot here = queue.front();
        queue.pop_front();
        // The first arrival decides how deep a folder is walked, which gives the order of the
        // roots a meaning. A repeated folder is dropped before it counts towards max_folders,
        // while one that cannot be opened below has already counted.
        if (here.folder.empty() || !seen_folders.insert(folder_identity(here.folder)).second)
            continue;  // reached twice (the launcher's folder may be Downloads)
        ++result.folders_read;
        WIN32_FIND_DATAW found;
        const unique_find_handle search(FindFirstFileExW(extended_length_path(path_join(here.folder, L"*")).c_str(),
                                                         FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                                         FIND_FIRST_EX_LARGE_FETCH));
        if (!search)
            continue;  // gone, not a folder, or not ours to read
        do {
            const wchar_t* name = found.cFileName;
            if (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0)
                continue;
            const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // Links are not followed: one pointing up would make the walk endless.
            const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            // Folders are dealt with before the name is tested, so a folder called "x.iso" is
            // never listed as an image. A root of depth 1 queues its subfolders with depth 0;
            // those are read but queue nothing further.
            if (folder) {
                if (here.depth > 0 && !link)
                    queue.push_back(IsoSearchRoot{path_join(here.folder, name), here.depth - 1});
                continue;
            }
            if (!has_iso_extension(name))
                continue;
            IsoFile file;
            file.path = path_join(here.folder, name);
            if (!seen_files.insert(lower_case(file.path)).second)
                continue;
            file.name = name;
            file.folder = here.folder;
            // Windows gives the size in two 32-bit halves, and images may pass 4 GiB: a high half
            // of 1 and a low half of 0 is 4294967296 bytes.
            file.size = ((uint64_t)found.nFileSizeHigh << 32) | found.nFileSizeLow;
            file.write_time =
                ((uint64_t)found.ftLastWriteTime.dwHighDateTime << 32) | found.ftLastWriteTime.dwLowDateTime;
            result.files.push_back(file);
            // Only the newest are kept, so that a folder of thousands costs no more memory.
            if (result.files.size() > 2 * bounds.max_files + 16) {
                // With max_files at 100 this runs when the 217th file arrives and cuts back to
                // 100. A file dropped here has at least 100 ahead of it, so it could not have been
                // in the final list. The slack saves sorting again for each file found.
                std::sort(result.files.begin(), result.files.end(), newer_first);
                result.files.resize(bounds.max_files);
            }
        } while (FindNextFileW(search.get(), &found));
    }
    // Files added since the last cut are still in the order they were found, so the list is sorted
    // once more.
    std::sort(result.files.begin(), result.files.end(), newer_first);
    if (result.files.size() > bounds.max_files)
        result.files.resize(bounds.max_files);
    return result;
}

// -----------------------------------------------------------------------------
// [SECTION] Places
// -----------------------------------------------------------------------------

std::vector<IsoSearchRoot> usual_iso_folders()
{
    // The number is how many levels below the place are searched. A place whose path comes back
    // empty stays in the list, and search_iso_files passes over it.
    std::vector<IsoSearchRoot> roots;
    roots.push_back(IsoSearchRoot{launcher_folder(), 1});
    roots.push_back(IsoSearchRoot{known_folder_path(FOLDERID_Downloads), 2});
    roots.push_back(IsoSearchRoot{known_folder_path(FOLDERID_Desktop), 1});
    roots.push_back(IsoSearchRoot{known_folder_path(FOLDERID_Documents), 1});
    wchar_t drives[512] = {};
    const DWORD length = GetLogicalDriveStringsW(511, drives);
    // The result is 0 on failure and the size needed when the buffer is too small, so neither is
    // read as a list.
    if (length > 0 && length < 511) {
        // The names stand one after another, each ended by a zero, with an empty one closing the
        // list: from "C:\" the step is 4 characters.
        for (const wchar_t* drive = drives; *drive != 0; drive += wcslen(drive) + 1) {
            const UINT type = GetDriveTypeW(drive);
            // Network and optical drives are left out, and the others are searched in their top
            // folder only.
            if (type == DRIVE_FIXED || type == DRIVE_REMOVABLE)
                roots.push_back(IsoSearchRoot{drive, 0});
        }
    }
    return roots;
}

// -----------------------------------------------------------------------------
// [SECTION] Background search
// -----------------------------------------------------------------------------

static annotated_mutex iso_search_mutex;
static IsoSearchView iso_search QUILLMAR_GUARDED_BY(iso_search_mutex);

// Does nothing while a search is running. The flag is set under the same lock as the test, so two
// callers cannot both start one. The previous result stays in view until the new one replaces it.
void start_iso_search()
{
    {
        mutex_lock guard(iso_search_mutex);
        if (iso_search.running)
            return;
        iso_search.started = true;
        iso_search.running = true;
    }
    const bool started = start_detached_thread([] {
        // An empty card reader answers with an error, never with a dialog.
        SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, nullptr);
        IsoSearchResult result;
        // An exception leaving the thread's function would end the whole process.
        try {
            result = search_iso_files(usual_iso_folders(), IsoSearchBounds());
        } catch (...) {
            result = IsoSearchResult();  // out of memory: nothing listed
        }
        {
            // The result and the flag change under one lock, so a view that shows the search as
            // ended also holds its files.
            mutex_lock guard(iso_search_mutex);
            iso_search.result = std::move(result);
            iso_search.running = false;
        }
        wake_interface();
    });
    // Without a thread nobody else would clear running, and each later call would return at once.
    // started stays true.
    if (!started) {
        mutex_lock guard(iso_search_mutex);
        iso_search.running = false;
    }
}

// Returns a copy made under the lock, so the caller can go through the list while a new search
// replaces the shared one.
IsoSearchView iso_search_view()
{
    mutex_lock guard(iso_search_mutex);
    return iso_search;
}
