// The search for disc images over prepared folders: what it lists and in
// which order, folders it cannot read, shapes that would make it multiply
// (thousands of files, a link that points back up), and its bounds.
#include "install/iso_search.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <windows.h>

namespace {

// Sets a file's last write time to base + minutes.
bool touch(const std::wstring& path, int minutes)
{
    // Asks only for the right to write attributes, which is what SetFileTime needs. OPEN_EXISTING
    // means a missing file fails here and is not created empty, so the file has to be written
    // first.
    HANDLE file = CreateFileW(extended_length_path(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ULARGE_INTEGER time;
    // FILETIME counts units of 100 nanoseconds, so 600000000 of them are one minute. The fixed
    // base makes the times independent of the clock: minutes 1 and 3 are always exactly two
    // minutes apart.
    time.QuadPart = 133000000000000000ull + (uint64_t)minutes * 600000000ull;
    FILETIME written = {time.LowPart, time.HighPart};
    // The two null pointers leave the creation and access times alone. The result is kept in a
    // variable so that the handle is closed on failure too.
    const bool ok = SetFileTime(file, nullptr, nullptr, &written) != 0;
    CloseHandle(file);
    return ok;
}

// The time is set after the contents, because writing the file would itself move its last write
// time. A failed write skips touch and returns false.
bool file_at(const std::wstring& path, size_t size, int minutes)
{
    return write_file_making_folders(path, std::string(size, 'x')) && touch(path, minutes);
}

// Joins the names in the order the search returned them, so one string comparison checks what was
// found, its order and that nothing is listed twice. No files give an empty string.
std::wstring names_of(const IsoSearchResult& result)
{
    std::wstring names;
    for (const IsoFile& f : result.files)
        names += (names.empty() ? L"" : L",") + f.name;
    return names;
}

}  // namespace

TEST(IsoSearch, PreparedFolders)
{
    // The folders and roots are functions because each case gets its scratch folder only when the
    // loop runs it.
    struct search_case {
        const char* name;
        std::function<bool(const std::wstring& root)> prepare;
        std::function<std::vector<IsoSearchRoot>(const std::wstring& root)> roots;
        IsoSearchBounds bounds;
        std::wstring names;  // newest first
        bool bound_reached;
    };
    // The inner lambda copies depth, since it is called after one_root has returned.
    auto one_root = [](int depth) {
        return [depth](const std::wstring& root) { return std::vector<IsoSearchRoot>{{root, depth}}; };
    };
    const search_case cases[] = {
        // what is listed
        {"nothing found", [](const std::wstring& root) { return file_at(path_join(root, L"notes.txt"), 10, 0); },
         one_root(2), IsoSearchBounds(), L"", false},
        {"newest first, any case of .iso, other files left out",
         [](const std::wstring& root) {
             // The times run 1, 5, 3 in writing order, so neither that order nor the alphabet
             // gives the expected list. The two files that must be left out have minute 9 and
             // would come first if they were listed.
             return file_at(path_join(root, L"old.iso"), 10, 1) && file_at(path_join(root, L"New.ISO"), 20, 5) &&
                    file_at(path_join(root, L"mid.iso"), 30, 3) && file_at(path_join(root, L"game.iso.txt"), 1, 9) &&
                    file_at(path_join(root, L"iso"), 1, 9);
         },
         one_root(0), IsoSearchBounds(), L"New.ISO,mid.iso,old.iso", false},
        {"subfolders to the depth asked, no deeper",
         [](const std::wstring& root) {
             // The root is depth 0, a is 1, a\b is 2 and a\b\c is 3, so a depth of 2 stops just
             // above three.iso. That file is the newest and would lead the list if the search went
             // one level too far.
             return file_at(path_join(root, L"a\\one.iso"), 1, 1) && file_at(path_join(root, L"a\\b\\two.iso"), 1, 2) &&
                    file_at(path_join(root, L"a\\b\\c\\three.iso"), 1, 3);
         },
         one_root(2), IsoSearchBounds(), L"two.iso,one.iso", false},
        {"a folder reached twice lists its files once",
         [](const std::wstring& root) { return file_at(path_join(root, L"sub\\game.iso"), 1, 1); },
         [](const std::wstring& root) {
             // The same folder is reached from the root at depth 1, by its own path, and by that
             // path in other capitals, so comparing paths with case would list game.iso twice.
             return std::vector<IsoSearchRoot>{{root, 1}, {path_join(root, L"sub"), 0}, {path_join(root, L"SUB"), 0}};
         },
         IsoSearchBounds(), L"game.iso", false},
        // folders that cannot be read
        {"a missing folder and a file as a root",
         [](const std::wstring& root) { return file_at(path_join(root, L"here.iso"), 1, 1); },
         [](const std::wstring& root) {
             // Unusable roots stand on both sides of the good one: none may end the search, add a
             // file or count as a bound reached.
             return std::vector<IsoSearchRoot>{{path_join(root, L"missing"), 2},
                                               {path_join(root, L"here.iso"), 2},
                                               {root, 0},
                                               {L"", 1}};
         },
         IsoSearchBounds(), L"here.iso", false},
        // shapes that multiply the work
        {"thousands of files keep only the newest",
         [](const std::wstring& root) {
             // File i is written at minute i, so the last three made are the newest. Dropping the
             // other 2997 is not reported as a bound reached.
             for (int i = 0; i < 3000; ++i)
                 if (!file_at(path_join(root, L"disc" + std::to_wstring(i) + L".iso"), 1, i))
                     return false;
             return true;
         },
         one_root(0), IsoSearchBounds{400, 60000, 3}, L"disc2999.iso,disc2998.iso,disc2997.iso", false},
        {"a link back up is not followed",
         [](const std::wstring& root) {
             // Wine shows a host link to a folder as a reparse point, as Windows shows a junction.
             const std::string target = unix_path(root);
             // The link named loop sits in the root and points to the root. If it were followed,
             // top.iso would turn up again as loop\top.iso, loop\loop\top.iso and so on, within
             // the generous depth of 50.
             return !target.empty() && file_at(path_join(root, L"top.iso"), 1, 1) &&
                    run_host_command("/bin/ln -sfn " + target + " " + target + "/loop");
         },
         one_root(50), IsoSearchBounds{400, 60000, 50}, L"top.iso", false},
        // the bounds
        {"the folder bound",
         [](const std::wstring& root) {
             // The root itself counts towards the bound of 6 folders, which leaves five of the
             // twenty subfolders and so five files. All files share one name, so the result does
             // not depend on which subfolders are read first.
             for (int i = 0; i < 20; ++i)
                 if (!file_at(path_join(root, L"f" + std::to_wstring(100 + i) + L"\\x.iso"), 1, i))
                     return false;
             return true;
         },
         one_root(1), IsoSearchBounds{6, 60000, 50}, L"x.iso,x.iso,x.iso,x.iso,x.iso", true},
        {"the time bound", [](const std::wstring& root) { return file_at(path_join(root, L"late.iso"), 1, 1); },
         one_root(1), IsoSearchBounds{400, 0, 50}, L"", true},
    };
    for (const search_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring root = make_scratch_folder(L"iso-search");
        ASSERT_TRUE(c.prepare(root)) << "the folders could not be prepared";
        const IsoSearchResult result = search_iso_files(c.roots(root), c.bounds);
        EXPECT_EQ(names_of(result), c.names);
        EXPECT_EQ(result.bound_reached, c.bound_reached);
        EXPECT_LE(result.folders_read, c.bounds.max_folders);
        remove_completely(root);
    }
}

TEST(IsoSearch, SizeFolderAndPathOfAFile)
{
    const std::wstring root = make_scratch_folder(L"iso-search-record");
    const std::wstring path = path_join(root, L"Downloads\\Torvane (USA).iso");
    ASSERT_TRUE(file_at(path, 12345, 7));
    // Depth 1 is just enough to reach Downloads below the root.
    const IsoSearchResult result = search_iso_files({{root, 1}}, IsoSearchBounds());
    ASSERT_EQ(result.files.size(), 1u);
    EXPECT_EQ(result.files[0].path, path);
    EXPECT_EQ(result.files[0].name, L"Torvane (USA).iso");
    EXPECT_EQ(result.files[0].folder, path_join(root, L"Downloads"));
    EXPECT_EQ(result.files[0].size, 12345u);
    // The root and Downloads.
    EXPECT_EQ(result.folders_read, 2u);
    remove_completely(root);
}

TEST(IsoSearch, UsualFolders)
{
    const std::vector<IsoSearchRoot> roots = usual_iso_folders();
    // Stops the test here if the list is short, as the next check reads its first entry.
    ASSERT_GE(roots.size(), 5u) << "the launcher's folder, Downloads, Desktop, Documents and at least drive C:";
    EXPECT_EQ(roots[0].folder, launcher_folder());
    bool drive_c = false;
    for (const IsoSearchRoot& root : roots)
        if (root.folder == L"C:\\" && root.depth == 0)
            drive_c = true;
    EXPECT_TRUE(drive_c) << "the top of drive C: is not searched";
}
