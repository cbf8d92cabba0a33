// Reads a ZIP archive with two readers that share no code with the launcher,
// run on the host: Python's zipfile module (entry names, flags, methods,
// times, contents, CRCs) and unzip -t (CRCs). For tests under Wine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct zip_entry_seen {
    std::string name;        // UTF-8, as the reader decoded it from the archive
    bool utf8_flag = false;  // general-purpose bit 11
    int method = -1;         // 8 is deflate
    std::string time;        // the entry's DOS date and time as "YYYY-MM-DD_hh-mm-ss"
    size_t comment_length = 0;
    std::string data;  // the extracted bytes
};

struct zip_reading {
    std::string error;  // empty when both readers read the whole archive without complaint
    size_t comment_length = 0;
    std::vector<zip_entry_seen> entries;  // in the order of the central directory
};

zip_reading read_zip_on_host(const std::wstring& archive_path);

// An entry as listed, without its bytes: for archives too big to extract.
struct zip_entry_listed {
    std::string name;
    int method = -1;
    uint64_t size = 0;  // uncompressed
    uint32_t crc = 0;
};

struct zip_listing {
    std::string error;  // empty when unzip -t and Python's zipfile found every CRC right
    std::vector<zip_entry_listed> entries;
};

// Both readers decompress every entry to check its CRC (unless check_data
// is false: then only Python reads the central directory); nothing is kept.
zip_listing list_zip_on_host(const std::wstring& archive_path, bool check_data = true);
