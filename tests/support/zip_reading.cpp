#include "zip_reading.h"

#include "platform/folders.h"
#include "platform/path_rules.h"
#include "test_files.h"

#include <sstream>

namespace {

// Lists the archive into OUT/listing.txt; MODE "read" checks every CRC and
// extracts entry i to OUT/i.bin, "check" checks every CRC, "list" reads only
// the central directory. Names go out in hexadecimal, so no byte of theirs
// is lost on the way.
const char reader_script[] = R"(import os, sys, zipfile
archive, out, mode = sys.argv[1], sys.argv[2], sys.argv[3]
with zipfile.ZipFile(archive) as z, open(os.path.join(out, 'listing.txt'), 'w') as listing:
    bad = z.testzip() if mode != 'list' else None
    listing.write('crc %s\n' % ('ok' if bad is None else 'bad'))
    listing.write('comment %d\n' % len(z.comment))
    for i, info in enumerate(z.infolist()):
        if mode == 'read':
            with open(os.path.join(out, '%d.bin' % i), 'wb') as f:
                f.write(z.read(info))
        listing.write('entry %s %d %d %04d-%02d-%02d_%02d-%02d-%02d %d %d %d\n' % (
            info.filename.encode('utf-8').hex(), (info.flag_bits >> 11) & 1, info.compress_type,
            *info.date_time, len(info.comment), info.file_size, info.CRC))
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

// What the script listed, in the mode it ran in.
struct host_listing {
    std::string error;  // empty when the readers that ran found nothing wrong
    size_t comment_length = 0;
    std::vector<zip_entry_seen> entries;  // data only in "read" mode
    std::vector<zip_entry_listed> sizes;  // the same entries' sizes and CRCs
};

// Runs unzip -t (unless mode is "list") and the reader script in mode on the
// archive and parses what they said. The scratch folder is kept when
// something went wrong, to look at.
host_listing run_readers(const std::wstring& archive_path, const std::string& mode)
{
    static int counter = 0;
    host_listing listing;
    const std::wstring out = make_scratch_folder(L"zip-reading-" + std::to_wstring(++counter));
    const std::wstring script = path_join(out, L"read_zip.py");
    const std::string archive_unix = unix_path(archive_path);
    const std::string out_unix = unix_path(out);
    if (!write_whole_file(script, reader_script) || archive_unix.empty() || out_unix.empty()) {
        listing.error = "cannot prepare the reading of " + narrow(archive_path);
        return listing;
    }
    if (mode != "list" && !run_host_command("/usr/bin/unzip -tq " + quoted(archive_unix) + " > " +
                                            quoted(out_unix + "/unzip.txt") + " 2>&1")) {
        std::string said;
        read_whole_file(path_join(out, L"unzip.txt"), said);
        listing.error = "unzip -t rejected the archive: " + said;
        return listing;
    }
    if (!run_host_command("/usr/bin/python3 " + quoted(unix_path(script)) + " " + quoted(archive_unix) + " " +
                          quoted(out_unix) + " " + mode + " > " + quoted(out_unix + "/python.txt") + " 2>&1")) {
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
        } else if (word == "comment") {
            lines >> listing.comment_length;
        } else if (word == "entry") {
            zip_entry_seen entry;
            zip_entry_listed sized;
            std::string hex_name;
            int flag = 0;
            lines >> hex_name >> flag >> entry.method >> entry.time >> entry.comment_length >> sized.size >> sized.crc;
            entry.name = from_hex(hex_name);
            entry.utf8_flag = flag != 0;
            sized.name = entry.name;
            sized.method = entry.method;
            if (mode == "read") {
                const std::wstring data_file = path_join(out, std::to_wstring(listing.entries.size()) + L".bin");
                if (!read_whole_file(data_file, entry.data) && listing.error.empty())
                    listing.error = "entry data missing: " + entry.name;
            }
            listing.entries.push_back(entry);
            listing.sizes.push_back(sized);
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

}  // namespace

zip_reading read_zip_on_host(const std::wstring& archive_path)
{
    host_listing listing = run_readers(archive_path, "read");
    zip_reading reading;
    reading.error = listing.error;
    reading.comment_length = listing.comment_length;
    reading.entries = std::move(listing.entries);
    return reading;
}

zip_listing list_zip_on_host(const std::wstring& archive_path, bool check_data)
{
    host_listing found = run_readers(archive_path, check_data ? "check" : "list");
    zip_listing listing;
    listing.error = found.error;
    listing.entries = std::move(found.sizes);
    return listing;
}
