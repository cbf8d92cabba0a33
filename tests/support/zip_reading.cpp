#include "zip_reading.h"

#include "platform/folders.h"
#include "platform/path_rules.h"
#include "test_files.h"

#include <sstream>

namespace {

// Lists the archive into OUT/listing.txt and extracts entry i to OUT/i.bin.
// Names go out in hexadecimal, so no byte of theirs is lost on the way.
const char lister_script[] = R"(import os, sys, zipfile
archive, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive) as z, open(os.path.join(out, 'listing.txt'), 'w') as listing:
    bad = z.testzip()
    listing.write('crc %s\n' % ('ok' if bad is None else 'bad'))
    listing.write('comment %d\n' % len(z.comment))
    for i, info in enumerate(z.infolist()):
        with open(os.path.join(out, '%d.bin' % i), 'wb') as f:
            f.write(z.read(info))
        listing.write('entry %s %d %d %04d-%02d-%02d_%02d-%02d-%02d %d\n' % (
            info.filename.encode('utf-8').hex(), (info.flag_bits >> 11) & 1, info.compress_type,
            *info.date_time, len(info.comment)))
    listing.write('end\n')
)";

// Lists the archive into OUT/listing.txt after checking every CRC.
const char checker_script[] = R"(import os, sys, zipfile
archive, out, check = sys.argv[1], sys.argv[2], sys.argv[3] == 'check'
with zipfile.ZipFile(archive) as z, open(os.path.join(out, 'listing.txt'), 'w') as listing:
    bad = z.testzip() if check else None
    listing.write('crc %s\n' % ('ok' if bad is None else 'bad'))
    for info in z.infolist():
        listing.write('entry %s %d %d %d\n' % (info.filename.encode('utf-8').hex(), info.compress_type,
                                                info.file_size, info.CRC))
    listing.write('end\n')
)";

std::string quoted(const std::string& unix_path)
{
    return "'" + unix_path + "'";
}

std::string from_hex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += (char)std::stoi(hex.substr(i, 2), nullptr, 16);
    return bytes;
}

}  // namespace

zip_reading read_zip_on_host(const std::wstring& archive_path)
{
    static int counter = 0;
    zip_reading reading;
    const std::wstring out = make_scratch_folder(L"zip-reading-" + std::to_wstring(++counter));
    const std::wstring script = path_join(out, L"list_zip.py");
    if (!write_whole_file(script, lister_script)) {
        reading.error = "cannot write the lister script";
        return reading;
    }
    const std::string archive_unix = unix_path(archive_path);
    const std::string out_unix = unix_path(out);
    if (archive_unix.empty() || out_unix.empty()) {
        reading.error = "no Unix path for " + narrow(archive_path);
        return reading;
    }
    if (!run_host_command("/usr/bin/unzip -tq " + quoted(archive_unix) + " > " + quoted(out_unix + "/unzip.txt") +
                          " 2>&1")) {
        std::string said;
        read_whole_file(path_join(out, L"unzip.txt"), said);
        reading.error = "unzip -t rejected the archive: " + said;
        return reading;
    }
    if (!run_host_command("/usr/bin/python3 " + quoted(unix_path(script)) + " " + quoted(archive_unix) + " " +
                          quoted(out_unix) + " > " + quoted(out_unix + "/python.txt") + " 2>&1")) {
        std::string said;
        read_whole_file(path_join(out, L"python.txt"), said);
        reading.error = "Python's zipfile rejected the archive: " + said;
        return reading;
    }
    std::string listing;
    if (!read_whole_file(path_join(out, L"listing.txt"), listing)) {
        reading.error = "no listing from Python";
        return reading;
    }
    std::istringstream lines(listing);
    std::string word;
    bool ended = false;
    while (lines >> word) {
        if (word == "crc") {
            std::string outcome;
            lines >> outcome;
            if (outcome != "ok")
                reading.error = "Python's zipfile found a bad CRC";
        } else if (word == "comment") {
            lines >> reading.comment_length;
        } else if (word == "entry") {
            zip_entry_seen entry;
            std::string hex_name;
            int flag = 0;
            lines >> hex_name >> flag >> entry.method >> entry.time >> entry.comment_length;
            entry.name = from_hex(hex_name);
            entry.utf8_flag = flag != 0;
            const std::wstring data_file = path_join(out, std::to_wstring(reading.entries.size()) + L".bin");
            if (!read_whole_file(data_file, entry.data) && reading.error.empty())
                reading.error = "entry data missing: " + entry.name;
            reading.entries.push_back(entry);
        } else if (word == "end") {
            ended = true;
        }
    }
    if (!ended && reading.error.empty())
        reading.error = "the listing from Python is incomplete";
    if (reading.error.empty())
        remove_completely(out);  // kept when something went wrong, to look at
    return reading;
}

zip_listing list_zip_on_host(const std::wstring& archive_path, bool check_data)
{
    static int counter = 0;
    zip_listing listing;
    const std::wstring out = make_scratch_folder(L"zip-listing-" + std::to_wstring(++counter));
    const std::wstring script = path_join(out, L"check_zip.py");
    const std::string archive_unix = unix_path(archive_path);
    const std::string out_unix = unix_path(out);
    if (!write_whole_file(script, checker_script) || archive_unix.empty() || out_unix.empty()) {
        listing.error = "cannot prepare the check of " + narrow(archive_path);
        return listing;
    }
    if (check_data && !run_host_command("/usr/bin/unzip -tq " + quoted(archive_unix) + " > " +
                                        quoted(out_unix + "/unzip.txt") + " 2>&1")) {
        std::string said;
        read_whole_file(path_join(out, L"unzip.txt"), said);
        listing.error = "unzip -t rejected the archive: " + said;
        return listing;
    }
    if (!run_host_command("/usr/bin/python3 " + quoted(unix_path(script)) + " " + quoted(archive_unix) + " " +
                          quoted(out_unix) + (check_data ? " check" : " list") + " > " +
                          quoted(out_unix + "/python.txt") + " 2>&1")) {
        std::string said;
        read_whole_file(path_join(out, L"python.txt"), said);
        listing.error = "Python's zipfile rejected the archive: " + said;
        return listing;
    }
    std::string text;
    if (!read_whole_file(path_join(out, L"listing.txt"), text)) {
        listing.error = "no listing from Python";
        return listing;
    }
    std::istringstream lines(text);
    std::string word;
    bool ended = false;
    while (lines >> word) {
        if (word == "crc") {
            std::string outcome;
            lines >> outcome;
            if (outcome != "ok")
                listing.error = "Python's zipfile found a bad CRC";
        } else if (word == "entry") {
            zip_entry_listed entry;
            std::string hex_name;
            lines >> hex_name >> entry.method >> entry.size >> entry.crc;
            entry.name = from_hex(hex_name);
            listing.entries.push_back(entry);
        } else if (word == "end") {
            ended = true;
        }
    }
    if (!ended && listing.error.empty())
        listing.error = "the listing from Python is incomplete";
    if (listing.error.empty())
        remove_completely(out);
    return listing;
}
