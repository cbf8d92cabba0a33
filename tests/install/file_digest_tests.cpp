// SHA-256 of real files through BCrypt, and the chunked read loop behind it;
// BLAKE3 of real files through the linked library, against Debian's b3sum.
#include "install/file_digest.h"
#include "platform/path_rules.h"
#include "platform/text.h"
#include "test_files.h"

#include <blake3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include <windows.h>

namespace {

// Bytes i % 251: the period does not divide the chunk size, so every chunk
// differs from the one before.
std::string cycle_bytes(size_t length)
{
    std::string bytes(length, '\0');
    // A chunk of 1048576 bytes leaves 149 when divided by 251, so the second chunk starts with 149
    // where the first starts with 0. Chunks that are swapped, repeated or dropped therefore change
    // the digest.
    for (size_t i = 0; i < length; ++i)
        bytes[i] = (char)(i % 251);
    return bytes;
}

// Digests below come from a separate SHA-256 implementation.
const char* const digest_of_cycle_3_mib_17 = "FE2AAF82BFA2FFEC207A0C6FA7CE7D4AF268D67E2672FDAEC675F3F9B65D0854";

}  // namespace

TEST(FileDigest, KnownDigestsOfRealFiles)
{
    struct digest_case {
        const char* name;
        std::string bytes;
        const char* digest;
    };
    // The sizes sit around the edges of the algorithm and of the read loop. The 56-byte message
    // needs a second 64-byte block, because the padding byte and the 8-byte length bring it to 65.
    // Digests are compared as text, so the hex digits must be upper case.
    const std::vector<digest_case> cases = {
        {"empty file", "", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        {"abc", "abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {"two-block message", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
        {"a million a's, just under one chunk", std::string(1000000, 'a'),
         "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
        {"exactly one chunk", cycle_bytes(1048576), "631B84027D6B9E52B539C4E8373622D23032DFADC64D60AF87339C9037E4F769"},
        {"three chunks and 17 bytes", cycle_bytes(3 * 1048576 + 17), digest_of_cycle_3_mib_17},
    };
    const std::wstring folder = make_scratch_folder(L"digest-known");
    for (const digest_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = path_join(folder, L"file.bin");
        ASSERT_TRUE(write_whole_file(path, c.bytes));
        EXPECT_EQ(sha256_file_hex(path), c.digest);
    }
}

TEST(FileDigest, FilesThatCannotBeOpenedGiveNoDigest)
{
    const std::wstring folder = make_scratch_folder(L"digest-unopenable");
    {
        SCOPED_TRACE("missing file");
        // An empty string means failure. It cannot be confused with an empty file, whose digest is
        // a full 64 digits.
        EXPECT_EQ(sha256_file_hex(path_join(folder, L"missing.bin")), "");
    }
    {
        SCOPED_TRACE("a folder");
        EXPECT_EQ(sha256_file_hex(folder), "");
    }
    {
        SCOPED_TRACE("a file another handle holds without sharing");
        const std::wstring path = path_join(folder, L"locked.bin");
        ASSERT_TRUE(write_whole_file(path, "abc"));
        // A share mode of 0 makes every further open fail until this handle is closed.
        HANDLE exclusive = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
        EXPECT_EQ(sha256_file_hex(path), "");
        // Once the handle is closed the same path gives its digest, which shows that the lock
        // alone caused the failure above.
        CloseHandle(exclusive);
        EXPECT_EQ(sha256_file_hex(path), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    }
}

// The read loop over a source that hands out fewer bytes than asked for.
struct piecewise_source {
    std::string bytes;
    size_t position = 0;
    // Must be set before reading: at 0 the first read reports the end of the data.
    size_t piece = 0;       // most bytes handed out per read
    int fail_on_read = -1;  // index of the read that fails, or -1
    int reads = 0;
    std::vector<uint32_t> capacities;

    // The returned function keeps a pointer to this object, so the source must stay alive and in
    // place while it is used.
    DigestReadFunction reader()
    {
        return [this](void* buffer, uint32_t capacity, uint32_t* transferred) {
            capacities.push_back(capacity);
            *transferred = 0;
            // Compares the index before the increment, so a failing read is counted too: failing
            // on read 2 leaves reads at 3.
            if (reads++ == fail_on_read)
                return false;
            // When the bytes run out the count is 0 and the read still succeeds, which is how the
            // loop learns of the end.
            const size_t count = std::min({bytes.size() - position, piece, (size_t)capacity});
            memcpy(buffer, bytes.data() + position, count);
            position += count;
            *transferred = (uint32_t)count;
            return true;
        };
    }
};

TEST(FileDigest, ShortReadsAreHashedInOrder)
{
    piecewise_source source;
    source.bytes = cycle_bytes(3 * 1048576 + 17);
    // Not a divisor of the chunk size: 3145745 bytes arrive as 31 full pieces, one of 45745 bytes
    // and a final read of 0. A loop that took a short read for the end would hash only the first
    // piece.
    source.piece = 100000;
    EXPECT_EQ(sha256_hex_of_reads(source.reader()), digest_of_cycle_3_mib_17);
    EXPECT_EQ(source.position, source.bytes.size());
    // Each read offers the whole buffer again, including the one after a short read.
    for (uint32_t capacity : source.capacities)
        ASSERT_EQ(capacity, 1048576u);
}

TEST(FileDigest, FailedReadGivesNoDigestRatherThanOneOfThePartRead)
{
    struct failure_case {
        const char* name;
        int fail_on_read;
    };
    // With whole chunks per read, reads 0 to 2 return 1 MiB each, read 3 the last 17 bytes and
    // read 4 the end. In the last case all the data has arrived, yet without a confirmed end there
    // must be no digest.
    const std::vector<failure_case> cases = {
        {"first read fails", 0},
        {"read after two chunks fails", 2},
        {"read that would report the end fails", 4},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        piecewise_source source;
        source.bytes = cycle_bytes(3 * 1048576 + 17);
        source.piece = 1048576;
        source.fail_on_read = c.fail_on_read;
        EXPECT_EQ(sha256_hex_of_reads(source.reader()), "");
        EXPECT_EQ(source.reads, c.fail_on_read + 1);  // the loop stops at the failure
    }
}

// BLAKE3 of the file at path, read through ReadFile in pieces whose sizes
// cycle through piece_sizes, as lower-case hex; empty when a read fails.
static std::string blake3_file_hex(const std::wstring& path, const std::vector<size_t>& piece_sizes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "";
    const size_t largest = *std::max_element(piece_sizes.begin(), piece_sizes.end());
    std::vector<unsigned char> buffer(largest);
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    bool ok = true;
    for (size_t piece = 0;; ++piece) {
        DWORD got = 0;
        if (!ReadFile(file, buffer.data(), (DWORD)piece_sizes[piece % piece_sizes.size()], &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        blake3_hasher_update(&hasher, buffer.data(), got);
    }
    CloseHandle(file);
    if (!ok)
        return "";
    unsigned char digest[BLAKE3_OUT_LEN];
    blake3_hasher_finalize(&hasher, digest, sizeof digest);
    std::string hex;
    char pair[3];
    for (unsigned char byte : digest) {
        snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

TEST(FileDigest, Blake3OfRealFilesMatchesB3sum)
{
    struct size_case {
        const char* name;
        size_t size;
    };
    const std::vector<size_case> cases = {
        // inside the first 1 KiB chunk
        {"empty", 0},
        {"one-byte", 1},
        {"one-byte-short-of-a-chunk", 1023},
        // around the chunk boundary, where the tree begins
        {"one-chunk", 1024},
        {"one-chunk-and-a-byte", 1025},
        // many chunks: the SIMD paths hash several at once
        {"64-kib", 64 * 1024},
        {"1-mib", 1048576},
        {"1-mib-and-a-byte", 1048576 + 1},
        {"16-mib-and-7", 16 * 1048576 + 7},
    };
    // Uneven pieces, none a multiple of the 64-byte block or the 1 KiB chunk
    // but one, so updates start and end at every kind of offset.
    const std::vector<size_t> piece_sizes = {1, 63, 65, 1000, 1024, 4093, 65537, 1048573, 7};

    const std::wstring folder = make_scratch_folder(L"digest-blake3");
    const std::string folder_unix = unix_path(folder);
    ASSERT_FALSE(folder_unix.empty()) << "no Unix path for " << narrow(folder);
    std::string file_names;
    uint32_t seed = 1;
    for (const size_case& c : cases) {
        ASSERT_TRUE(write_whole_file(path_join(folder, utf8_to_wide(c.name) + L".bin"), pattern_bytes(c.size, seed++)))
            << c.name;
        file_names += std::string(" '") + c.name + ".bin'";
    }

    // One host run of b3sum over every file; its lines read "<hex>  <name>".
    const std::wstring sums_path = path_join(folder, L"b3sum.txt");
    ASSERT_TRUE(run_host_command("cd '" + folder_unix + "' && /usr/bin/b3sum" + file_names + " > b3sum.txt 2>&1"))
        << "Debian's b3sum (package b3sum) did not run; it wrote: " << [&] {
               std::string said;
               read_whole_file(sums_path, said);
               return said;
           }();
    std::string sums_text;
    ASSERT_TRUE(read_whole_file(sums_path, sums_text));
    std::map<std::string, std::string> b3sum_of;
    std::istringstream lines(sums_text);
    std::string hex, name;
    while (lines >> hex >> name)
        b3sum_of[name] = hex;

    for (const size_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file_name = std::string(c.name) + ".bin";
        ASSERT_EQ(b3sum_of.count(file_name), 1u) << "b3sum printed no digest for " << file_name << ":\n" << sums_text;
        EXPECT_EQ(blake3_file_hex(path_join(folder, utf8_to_wide(file_name)), piece_sizes), b3sum_of[file_name]);
    }
}
