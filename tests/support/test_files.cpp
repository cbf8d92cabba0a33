/*
 * Gives tests real files and folders to work on and compares the outcome. A tree of items can be
 * written as plain files or as an image, and read back as a map from relative path to contents;
 * the expected map is built from the same items, so that two maps are all tree_difference has to
 * compare. Most file access goes through extended, which turns a path into its extended-length
 * form. The Wine helpers rest on unix_path and run_host_command, and the two guard types undo in
 * their destructors what they set up.
 */
#include "test_files.h"

#include "install/game_manifest_rules.h"
#include "platform/folders.h"
#include "platform/path_rules.h"
#include "platform/text.h"

#include <windows.h>

static std::wstring extended(const std::wstring& path)
{
    // Already-extended paths must not pass GetFullPathNameW, which would
    // strip trailing dots and spaces from names such as "...".
    if (path.compare(0, 4, L"\\\\?\\") == 0)
        return path;
    return extended_length_path(absolute_path(path));
}

// A second call with the same name in one process empties the folder again. For process 1234 and
// the name "copy" the result ends in quillmar-tests-1234\copy.
std::wstring make_scratch_folder(const std::wstring& name)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder =
        path_join(temp, L"quillmar-tests-" + std::to_wstring(GetCurrentProcessId()) + L"\\" + name);
    remove_completely(folder);
    create_directories(extended(folder));
    return folder;
}

bool write_whole_file(const std::wstring& path, const std::string& bytes)
{
    HANDLE file =
        CreateFileW(extended(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // CREATE_ALWAYS has already left an empty file, so empty contents need no write.
    const bool ok = bytes.empty() ||
                    (WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr) && written == bytes.size());
    CloseHandle(file);
    return ok;
}

bool write_file_making_folders(const std::wstring& path, const std::string& bytes)
{
    create_directories(extended(parent_path(path)));
    return write_whole_file(path, bytes);
}

bool read_whole_file(const std::wstring& path, std::string& bytes)
{
    HANDLE file = CreateFileW(extended(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    // The size is taken once, at the start. After a failed read, bytes keeps this length, with
    // zeros where nothing arrived.
    bytes.assign((size_t)size.QuadPart, '\0');
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        DWORD got = 0;
        // At most 16 MiB per call, which also keeps the count within a DWORD: a 40 MiB file is
        // read as 16, 16 and 8.
        const DWORD want = (DWORD)std::min<size_t>(bytes.size() - done, 1 << 24);
        // A read of 0 bytes means the file ended before the size found above; without this test
        // the loop would not end.
        if (!ReadFile(file, &bytes[done], want, &got, nullptr) || got == 0) {
            ok = false;
            break;
        }
        done += got;
    }
    CloseHandle(file);
    return ok;
}

// Recursive; extended_folder must already be in extended form, while prefix is the path relative
// to the top folder, empty at the top itself.
static void list_into(const std::wstring& extended_folder, const std::wstring& prefix,
                      std::map<std::wstring, std::string>& out)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((extended_folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring relative = prefix.empty() ? name : prefix + L"\\" + name;
        // Joined by hand, so the extended prefix stays in front and a name such as "..." is kept
        // as it is.
        const std::wstring child = extended_folder + L"\\" + name;
        // Tested before the directory bit, because a link to a folder carries both. The other
        // order would enter the link, and a link to a parent folder would be followed round and
        // round.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            out[relative] = "<link>";
        } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out[relative] = "<dir>";
            list_into(child, relative, out);
        } else {
            std::string bytes;
            // An unreadable file stays in the listing under this marker, so a comparison shows it
            // as different contents, not as missing.
            if (!read_whole_file(child, bytes))
                bytes = "<unreadable>";
            out[relative] = bytes;
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

std::map<std::wstring, std::string> list_tree(const std::wstring& folder)
{
    std::map<std::wstring, std::string> out;
    list_into(extended(folder), L"", out);
    return out;
}

// Mirrors list_into: the same relative paths and the same "<dir>" marker, or the two maps would
// not match. Names are widened char by char, which fits ASCII names.
static void expect_into(const std::vector<tree_item>& items, const std::wstring& prefix,
                        std::map<std::wstring, std::string>& out)
{
    for (const tree_item& item : items) {
        const std::wstring name(item.name.begin(), item.name.end());
        const std::wstring relative = prefix.empty() ? name : prefix + L"\\" + name;
        if (item.directory) {
            out[relative] = "<dir>";
            expect_into(item.children, relative, out);
        } else {
            // zero_size wins over content: a zero_size of 3 stands for three zero bytes, whatever
            // content holds.
            out[relative] = item.zero_size != 0 ? std::string(item.zero_size, '\0') : item.content;
        }
    }
}

std::map<std::wstring, std::string> expected_tree(const std::vector<tree_item>& items)
{
    std::map<std::wstring, std::string> out;
    expect_into(items, L"", out);
    return out;
}

// Each folder is created before its items are looked at, so an item without children still becomes
// an empty folder.
void put_tree(const std::wstring& folder, const std::vector<tree_item>& items)
{
    create_directories(extended(folder));
    for (const tree_item& item : items) {
        const std::wstring path = path_join(folder, std::wstring(item.name.begin(), item.name.end()));
        if (item.directory)
            put_tree(path, item.children);
        else
            write_whole_file(path, item.content);
    }
}

// The first pass finds missing and differing paths, the second finds extra ones. With "a" and "b"
// expected but "a" and "c" present, the answer is "missing: b"; "c" is not reached.
std::string tree_difference(const std::map<std::wstring, std::string>& actual,
                            const std::map<std::wstring, std::string>& expected)
{
    for (const auto& [path, bytes] : expected) {
        auto found = actual.find(path);
        if (found == actual.end())
            return "missing: " + narrow(path);
        if (found->second != bytes)
            return "different contents: " + narrow(path) + " (" + std::to_string(found->second.size()) +
                   " bytes, expected " + std::to_string(bytes.size()) + ")";
    }
    for (const auto& [path, bytes] : actual)
        if (expected.find(path) == expected.end())
            return "unexpected: " + narrow(path);
    return "";
}

// Opened without sharing, so the image can't be opened elsewhere until close_file_image. The
// sink's functions hold the raw handle, not the file_image, and must not be called after the
// close.
bool open_file_image(file_image& image, const std::wstring& path)
{
    image.path = path;
    HANDLE file = CreateFileW(extended(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    image.handle = file;
    image.sink.write = [file](uint64_t offset, const void* data, size_t length) {
        // The offset travels with each write, so pieces may come in any order. It is split in two
        // halves: 0x100000005 becomes Offset 5 and OffsetHigh 1.
        OVERLAPPED overlapped = {};
        overlapped.Offset = (DWORD)offset;
        overlapped.OffsetHigh = (DWORD)(offset >> 32);
        DWORD written = 0;
        return WriteFile(file, data, (DWORD)length, &written, &overlapped) && written == length;
    };
    image.sink.set_size = [file](uint64_t size) {
        LARGE_INTEGER position;
        position.QuadPart = (LONGLONG)size;
        // The end of the file is set at the file pointer, so that is moved first. Later writes are
        // not affected, as they bring their own offset.
        return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    };
    return true;
}

// The handle is reset to null, which makes a second call harmless.
void close_file_image(file_image& image)
{
    if (image.handle != nullptr)
        CloseHandle(image.handle);
    image.handle = nullptr;
}

std::string write_tree_image_file(const std::wstring& path, const std::vector<tree_item>& root, uint64_t partition_base)
{
    file_image image;
    if (!open_file_image(image, path))
        return "cannot create the image file";
    const tree_image_result result = write_tree_image(image.sink, root, partition_base);
    // Closed before returning, whether or not the writer reported an error, so that the caller can
    // open the image.
    close_file_image(image);
    return result.error;
}

bool make_sparse_file(const std::wstring& path, int64_t size)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER position;
    position.QuadPart = size;
    // Only the end of the file is moved; no data is written.
    const bool ok = SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return ok;
}

// A xorshift generator of which the top byte of each state is kept. The same seed gives the same
// bytes, and a shorter length gives a prefix of a longer one.
std::string pattern_bytes(size_t length, uint32_t seed)
{
    std::string bytes(length, '\0');
    // The 1 keeps seed 0 from starting at state 0, from which the shifts would yield nothing but
    // zeros.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < length; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = (char)(state >> 24);
    }
    return bytes;
}

std::vector<tree_item> slow_copy_tree()
{
    std::vector<tree_item> tree = {tree_file("default.xex", pattern_bytes(1 << 20, 5))};
    for (int i = 0; i < 6; ++i) {
        tree_item filler;
        filler.name = "filler" + std::to_string(i) + ".bin";
        // 256 MiB each, so the six together come to 1.5 GiB, described by a number and not held in
        // memory.
        filler.zero_size = 256ull << 20;
        tree.push_back(filler);
    }
    return tree;
}

bool folder_has_file_data(const std::wstring& folder)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    do {
        // The size comes in two 32-bit halves and both count: a file of exactly 4 GiB has a low
        // half of 0.
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && (data.nFileSizeLow > 0 || data.nFileSizeHigh > 0))
            found = true;
    } while (!found && FindNextFileW(find, &data));
    FindClose(find);
    return found;
}

std::string unix_path(const std::wstring& path)
{
    typedef char*(__cdecl * unix_name_function)(const wchar_t*);
    // The function is exported by Wine's kernel32 only; on Windows the lookup gives null and the
    // result is empty.
    const auto to_unix = reinterpret_cast<unix_name_function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (to_unix == nullptr)
        return std::string();
    char* name = to_unix(absolute_path(path).c_str());
    if (name == nullptr)
        return std::string();
    std::string result = name;
    // Wine allocates the name on the process heap, so it is copied first and then freed there.
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// command_line ends up inside the double quotes of sh -c, so arguments are quoted with single
// quotes, as small_disk does. False covers a failed start, a non-zero exit status and a timeout
// alike; after a timeout the command may still be running.
bool run_host_command(const std::string& command_line)
{
    // Wine starts host programs but gives no waitable handle for them: the
    // command writes its exit status into a marker file, which is awaited.
    static int counter = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring marker = path_join(temp, L"quillmar-host-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                                    std::to_wstring(++counter) + L".status");
    // A marker left by an earlier process with the same id would otherwise be read as this
    // command's status.
    DeleteFileW(marker.c_str());
    const std::string marker_unix = unix_path(marker);
    if (marker_unix.empty())
        return false;
    // The status goes to a .tmp file that is then renamed, so the marker appears with its contents
    // complete and the loop below can't read half of it.
    std::wstring writable = utf8_to_wide("/bin/sh -c \"" + command_line + "; echo $? > " + marker_unix + ".tmp; mv " +
                                         marker_unix + ".tmp " + marker_unix + "\"");
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &writable[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const ULONGLONG deadline = GetTickCount64() + 30000;
    std::string status;
    while (GetTickCount64() < deadline) {
        if (read_whole_file(marker, status) && !status.empty())
            break;
        Sleep(10);
    }
    DeleteFileW(marker.c_str());
    // echo ends its output with a newline, so success reads "0\n". After a timeout status is still
    // empty, which compares as false.
    return status == "0\n";
}

std::string narrow(const std::wstring& text)
{
    return wide_to_utf8(text);
}

immutable_folder::immutable_folder(const std::wstring& folder) : unix_name(unix_path(folder))
{
    active = !unix_name.empty() && run_host_command("/usr/bin/chattr +i " + unix_name);
}

// Runs even when active is false: a chattr +i that timed out may have taken effect later, and a
// folder left immutable could not be removed.
immutable_folder::~immutable_folder()
{
    if (!unix_name.empty())
        run_host_command("/usr/bin/chattr -i " + unix_name);
}

// The folder must exist as the mount point. While mounted, the new file system hides whatever the
// folder held before.
small_disk::small_disk(const std::wstring& folder, const char* size) : unix_folder(unix_path(folder))
{
    mounted = run_host_command(std::string("/bin/mount -t tmpfs -o size=") + size + " tmpfs '" + unix_folder + "'");
}

// Files written to the disk are gone after this, as tmpfs keeps them in memory.
small_disk::~small_disk()
{
    if (mounted)
        run_host_command("/bin/umount '" + unix_folder + "'");
}

// done is asked before the clock is read, so it runs at least once, even with a timeout of 0. The
// call can overrun the bound by one step and the time done itself takes.
bool wait_until(unsigned long timeout_ms, const std::function<bool()>& done, unsigned long step_ms)
{
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        if (done())
            return true;
        if (GetTickCount64() > deadline)
            return false;
        Sleep(step_ms);
    }
}

// Keys are paths relative to folder, so only entries directly in it are dropped; a file of the
// same name in a subfolder stays listed. Erasing an absent name does nothing.
std::map<std::wstring, std::string> list_game_tree(const std::wstring& folder)
{
    std::map<std::wstring, std::string> listed = list_tree(folder);
    listed.erase(game_manifest_name);
    listed.erase(last_check_note_name);
    return listed;
}
