/*
 * Gives tests control over child processes and a view of what they did. A test sets variables
 * through scoped_environment, may pass a held_event's name to a double, and then polls the
 * double's record file, which is parsed afresh on every look. The process and thread queries work
 * on Toolhelp snapshots, so their answers describe one past moment and may be stale by the time
 * they are used.
 */
#include "child_processes.h"

#include <windows.h>
#include <tlhelp32.h>

std::wstring test_double(const std::wstring& program_name)
{
    // Failed lookups are kept too, as an empty path, so a later change to the search path does not
    // alter the answer for a name already asked for.
    static std::map<std::wstring, std::wstring> found;
    auto known = found.find(program_name);
    if (known != found.end())
        return known->second;
    wchar_t path[MAX_PATH];
    // On success the length leaves out the terminator; when the buffer is too small it is the size
    // needed, which is at least MAX_PATH. The test below therefore turns both a miss and a cut-off
    // path into an empty string.
    const DWORD length = SearchPathW(nullptr, program_name.c_str(), nullptr, MAX_PATH, path, nullptr);
    const std::wstring result = length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
    found[program_name] = result;
    return result;
}

// -----------------------------------------------------------------------------

static bool read_variable(const std::wstring& name, std::wstring& value)
{
    // This size counts the terminator: "abc" gives 4, and a variable that is set but empty gives
    // 1. Only 0 is taken as not set.
    const DWORD needed = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (needed == 0)
        return false;
    value.assign(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(name.c_str(), &value[0], needed);
    // The second call returns the length without the terminator, 3 for "abc", so the resize drops
    // the extra character. A value that grew between the calls no longer fits and is read as
    // empty.
    value.resize(length < needed ? length : 0);
    return true;
}

void scoped_environment::remember(const std::wstring& name)
{
    // Only the first change to a name is remembered; saving again would replace the test's
    // starting value with one the test set itself.
    for (const auto& entry : saved_)
        if (entry.first == name)
            return;
    std::wstring value;
    const bool present = read_variable(name, value);
    saved_.push_back({name, {present, value}});
}

void scoped_environment::set(const std::wstring& name, const std::wstring& value)
{
    remember(name);
    SetEnvironmentVariableW(name.c_str(), value.c_str());
}

void scoped_environment::remove(const std::wstring& name)
{
    remember(name);
    SetEnvironmentVariableW(name.c_str(), nullptr);
}

scoped_environment::~scoped_environment()
{
    // A null value removes the variable, so one that was absent becomes absent again instead of
    // empty.
    for (auto entry = saved_.rbegin(); entry != saved_.rend(); ++entry)
        SetEnvironmentVariableW(entry->first.c_str(), entry->second.first ? entry->second.second.c_str() : nullptr);
}

// -----------------------------------------------------------------------------

held_event::held_event()
{
    static int count = 0;
    // The process id separates test programs running at once, and the counter separates events
    // within one, as in quillmar-test-hold-1234-1 and then -2.
    name = L"quillmar-test-hold-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++count);
    // Manual reset keeps the event signalled after release, so a double that begins to wait only
    // later passes as well.
    handle_ = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
}

void held_event::release()
{
    if (handle_ != nullptr)
        SetEvent(handle_);
}

held_event::~held_event()
{
    // Closing alone would not wake a double that has its own handle to the event.
    release();
    if (handle_ != nullptr)
        CloseHandle(handle_);
}

// -----------------------------------------------------------------------------

// Shares everything, so that a double can append while the test reads.
static std::string read_shared(const std::wstring& path)
{
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

std::vector<double_record> read_records(const std::wstring& path)
{
    std::vector<double_record> records;
    const std::string bytes = read_shared(path);
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            break;  // a line still being written
        const std::string line = bytes.substr(start, end - start);
        double_record record;
        size_t field = 0;
        // For "a=1\tb=2", 7 characters long, fields start at 0 and 4; the last one takes the
        // line's end as its tab, which moves field to 8 and ends the loop.
        while (field <= line.size()) {
            size_t tab = line.find('\t', field);
            if (tab == std::string::npos)
                tab = line.size();
            const std::string pair = line.substr(field, tab - field);
            // Only the first equals sign splits, so a value may contain more of them. A field
            // without one is dropped, and a repeated key keeps its last value.
            const size_t equals = pair.find('=');
            if (equals != std::string::npos)
                record[pair.substr(0, equals)] = pair.substr(equals + 1);
            field = tab + 1;
        }
        records.push_back(record);
        start = end + 1;
    }
    return records;
}

std::vector<double_record> records_with_role(const std::vector<double_record>& records, const std::string& role)
{
    std::vector<double_record> matching;
    for (const double_record& record : records) {
        auto found = record.find("role");
        if (found != record.end() && found->second == role)
            matching.push_back(record);
    }
    return matching;
}

bool wait_for_records(const std::wstring& path, const std::string& role, size_t count, unsigned long bound_ms,
                      std::vector<double_record>& records)
{
    const ULONGLONG deadline = GetTickCount64() + bound_ms;
    for (;;) {
        // The file is read before the clock is checked, so even a bound of 0 gets one look. After
        // a timeout, records holds what the last look found.
        records = records_with_role(read_records(path), role);
        if (records.size() >= count)
            return true;
        if (GetTickCount64() > deadline)
            return false;
        Sleep(5);
    }
}

// -----------------------------------------------------------------------------

template <typename Visit>
static void for_each_process(Visit visit)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    PROCESSENTRY32W entry = {};
    // Toolhelp refuses the entry unless its size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        visit(entry);
    CloseHandle(snapshot);
}

bool process_running(unsigned long process_id, const std::wstring& program_name)
{
    bool running = false;
    for_each_process([&](const PROCESSENTRY32W& entry) {
        // The name is compared as well because Windows reuses process ids.
        if (entry.th32ProcessID == process_id && _wcsicmp(entry.szExeFile, program_name.c_str()) == 0)
            running = true;
    });
    return running;
}

std::vector<unsigned long> own_child_processes(const std::wstring& program_name)
{
    std::vector<unsigned long> children;
    for_each_process([&](const PROCESSENTRY32W& entry) {
        if (entry.th32ParentProcessID == GetCurrentProcessId() && _wcsicmp(entry.szExeFile, program_name.c_str()) == 0)
            children.push_back(entry.th32ProcessID);
    });
    return children;
}

std::set<unsigned long> own_thread_ids()
{
    std::set<unsigned long> threads;
    // A thread snapshot covers the whole system whatever process id is passed, hence the owner
    // check below.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return threads;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            threads.insert(entry.th32ThreadID);
    CloseHandle(snapshot);
    return threads;
}
