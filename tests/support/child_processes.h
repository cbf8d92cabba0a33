// Helpers for tests that start child processes through the launcher's code
// and the test doubles (git.exe, powershell.exe, Torvane.exe): the doubles'
// places and records, environment changes undone at the end of a test, named
// events that hold a double, and Toolhelp views of processes and threads.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

// The double's program, found once on the search path the tests were started
// with (WINEPATH); empty when it is not there.
std::wstring test_double(const std::wstring& program_name);

// Sets or removes environment variables of this process and puts back the
// earlier values when it goes out of scope.
struct scoped_environment {
    scoped_environment() = default;
    scoped_environment(const scoped_environment&) = delete;
    scoped_environment& operator=(const scoped_environment&) = delete;
    ~scoped_environment();
    void set(const std::wstring& name, const std::wstring& value);
    void remove(const std::wstring& name);

private:
    void remember(const std::wstring& name);
    std::vector<std::pair<std::wstring, std::pair<bool, std::wstring>>> saved_;
};

// A named manual-reset event, unique to this process, that a double waits
// for while the test holds it; released at the latest when it goes away.
struct held_event {
    held_event();
    held_event(const held_event&) = delete;
    held_event& operator=(const held_event&) = delete;
    ~held_event();
    void release();
    std::wstring name;

private:
    void* handle_ = nullptr;
};

// A double's record line: key=value fields.
using double_record = std::map<std::string, std::string>;

// Every line of a record file; none when the file does not exist.
std::vector<double_record> read_records(const std::wstring& path);

// The lines that have a given role.
std::vector<double_record> records_with_role(const std::vector<double_record>& records, const std::string& role);

// Waits until the file holds count lines of the role, checking every few
// milliseconds for at most bound_ms; false when the bound passed.
bool wait_for_records(const std::wstring& path, const std::string& role, size_t count, unsigned long bound_ms,
                      std::vector<double_record>& records);

// Whether a process of that id and program name is in the process list.
bool process_running(unsigned long process_id, const std::wstring& program_name);

// Processes started by this one that are still in the process list, by program name.
std::vector<unsigned long> own_child_processes(const std::wstring& program_name);

// Ids of this process's threads.
std::set<unsigned long> own_thread_ids();
