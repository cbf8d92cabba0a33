// Stands in for git.exe: expects the launcher's "-c credential.interactive=false"
// and then either runs the actions given as its arguments, or looks its
// arguments up in an answers file and runs the actions found there.
//
// Actions, in order:
//   out=TEXT err=TEXT  write TEXT to standard output / error (\n \r \t \s \\)
//   bulk=N             write N bytes of a fixed pattern to standard output
//   sleep=MS           sleep
//   grandchild=MS      start a copy of itself that sleeps MS holding this
//                      one's output handles
//   detached=MS        the same, but inheriting no handles
//   stdin              read standard input to its end and say how it ended
//   password           ask for a user name the way git does over https
//   exit=N             exit code (default 0)
//
//   QUILLMAR_GIT_RECORD   file that receives a start record of every copy and
//                         an "event=finished" line of every copy that ends by itself
//   QUILLMAR_GIT_ANSWERS  file of lines "ARGUMENTS<tab>ACTIONS" for arguments
//                         that are not actions, such as "rev-parse origin/main"
#include "double_common.h"

#include <fstream>
#include <vector>

namespace {

const wchar_t record_variable[] = L"QUILLMAR_GIT_RECORD";
const wchar_t launcher_options[] = L"-c credential.interactive=false ";

void write_to(DWORD which, const std::string& bytes)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(which), bytes.data(), (DWORD)bytes.size(), &written, nullptr);
}

std::string unescaped(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next == 's' ? ' ' : next;
    }
    return out;
}

void write_pattern(size_t count)
{
    std::string block(65536, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = (char)('a' + i % 26);
    while (count > 0) {
        const size_t now = count < block.size() ? count : block.size();
        write_to(STD_OUTPUT_HANDLE, block.substr(0, now));
        count -= now;
    }
}

// A test counts the copies by their records: each is on file before this
// process goes on (at most ten seconds).
void wait_for_start_record(DWORD process_id)
{
    const std::wstring path = environment_text(record_variable);
    if (path.empty())
        return;
    const std::string line_start = "role=grandchild\tpid=" + std::to_string(process_id) + "\t";
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (GetTickCount64() < deadline) {
        std::ifstream record(path.c_str(), std::ios::binary);
        std::string line;
        while (std::getline(record, line))
            if (line.compare(0, line_start.size(), line_start) == 0)
                return;
        Sleep(2);
    }
}

void start_copy(const std::string& sleep_ms, bool holding_output)
{
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring command_line = std::wstring(L"\"") + program + L"\" " + launcher_options + L"as-grandchild sleep=" +
                                std::wstring(sleep_ms.begin(), sleep_ms.end());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // Standard handles are set either way: left unset, they would reach
    // the copy even without inheritance.
    startup.dwFlags = STARTF_USESTDHANDLES;
    if (holding_output) {
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(program, &command_line[0], nullptr, nullptr, holding_output, CREATE_NO_WINDOW, nullptr, nullptr,
                       &startup, &process)) {
        wait_for_start_record(process.dwProcessId);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        write_to(STD_ERROR_HANDLE, "git double: could not start a copy\n");
    }
}

void read_input_to_end()
{
    char buffer[4096];
    size_t total = 0;
    DWORD got = 0;
    for (;;) {
        if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr)) {
            write_to(STD_OUTPUT_HANDLE, "stdin: read failed (error " + std::to_string(GetLastError()) + ") after " +
                                            std::to_string(total) + " bytes\n");
            return;
        }
        if (got == 0)
            break;
        total += got;
    }
    write_to(STD_OUTPUT_HANDLE, "stdin: end of file after " + std::to_string(total) + " bytes\n");
}

// As git does: with terminal prompts disabled it gives up at once, otherwise
// it waits on the console for a user name that nobody types.
void ask_for_user_name()
{
    if (environment_text(L"GIT_TERMINAL_PROMPT") == L"0") {
        write_to(STD_ERROR_HANDLE,
                 "fatal: could not read Username for 'https://example.invalid': terminal prompts disabled\n");
        ExitProcess(128);
    }
    HANDLE console = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) {
        // No console to ask on: wait as a stuck credential helper would.
        Sleep(60000);
        return;
    }
    char answer[256];
    DWORD got = 0;
    ReadFile(console, answer, sizeof answer, &got, nullptr);
    CloseHandle(console);
}

bool is_action(const std::string& word)
{
    return word.find('=') != std::string::npos || word == "stdin" || word == "password" || word == "as-grandchild";
}

std::vector<std::string> words_of(const std::string& text)
{
    std::vector<std::string> words;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// The actions for arguments that are a git command, from the answers file.
bool answer_for(const std::string& arguments, std::vector<std::string>& actions)
{
    const std::wstring path = environment_text(L"QUILLMAR_GIT_ANSWERS");
    if (path.empty())
        return false;
    std::ifstream answers(path.c_str(), std::ios::binary);
    std::string line;
    while (std::getline(answers, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t tab = line.find('\t');
        if (tab != std::string::npos && line.substr(0, tab) == arguments) {
            actions = words_of(line.substr(tab + 1));
            return true;
        }
    }
    return false;
}

}  // namespace

int wmain()
{
    // Everything after the launcher's options, exactly as it stands.
    const std::wstring command_line = GetCommandLineW();
    const size_t options = command_line.find(launcher_options);
    if (options == std::wstring::npos) {
        write_to(STD_ERROR_HANDLE, "git double: started without -c credential.interactive=false\n");
        return 129;
    }
    const std::string arguments = utf8_of(command_line.substr(options + wcslen(launcher_options)));
    std::vector<std::string> actions = words_of(arguments);
    const bool grandchild = !actions.empty() && actions[0] == "as-grandchild";
    record_start(record_variable, grandchild ? "grandchild" : "git");

    if (!actions.empty() && !is_action(actions[0]) && !answer_for(arguments, actions)) {
        write_to(STD_ERROR_HANDLE, "git double: no answer for: " + arguments + "\n");
        return 129;
    }
    int exit_code = 0;
    for (const std::string& action : actions) {
        const size_t equals = action.find('=');
        const std::string name = action.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : action.substr(equals + 1);
        if (name == "out")
            write_to(STD_OUTPUT_HANDLE, unescaped(value));
        else if (name == "err")
            write_to(STD_ERROR_HANDLE, unescaped(value));
        else if (name == "bulk")
            write_pattern(std::stoull(value));
        else if (name == "sleep")
            Sleep(std::stoul(value));
        else if (name == "grandchild")
            start_copy(value, true);
        else if (name == "detached")
            start_copy(value, false);
        else if (name == "stdin")
            read_input_to_end();
        else if (name == "password")
            ask_for_user_name();
        else if (name == "exit")
            exit_code = std::stoi(value);
    }
    append_record(record_variable, "event=finished\tpid=" + std::to_string(GetCurrentProcessId()));
    return exit_code;
}
