// Fuzz target: the XDVDFS volume probe over images of any size up to 512 MiB,
// of which only the four descriptor places exist.
//
// Input: the image size (8 bytes, little-endian, taken modulo 512 MiB), then
// for each of the four partition bases one byte saying how its read goes (0
// in full, 1 fails, 2 short, 3 in full with the read also reporting failure)
// and the 28 bytes found there. Missing bytes are zeros. The read callback
// fails the run on any read the probe has no reason to make; the outcome must
// be the first base whose descriptor fits, reads in full and starts with the
// magic, with its root sector and size.
#include "install/xdvdfs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static const char magic[] = "MICROSOFT*XBOX*MEDIA";

[[noreturn]] static void fail(const std::string& what)
{
    fprintf(stderr, "xdvdfs probe: %s\n", what.c_str());
    abort();
}

static uint32_t u32_at(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t input[8 + 4 * 29] = {};
    memcpy(input, data, size < sizeof input ? size : sizeof input);
    uint64_t image_size = 0;
    for (int i = 7; i >= 0; --i)
        image_size = (image_size << 8) | input[i];
    image_size %= 0x20000000;
    const uint8_t* how = input + 8;  // how[29 * k] for base k, its 28 bytes after it

    int next_read = 0;  // the probe reads the candidates in order, each at most once
    ImageContext image;
    image.image_size = image_size;
    image.read = [&](uint64_t offset, void* buffer, uint32_t length, uint32_t* transferred) {
        if (next_read >= 4)
            fail("a fifth read");
        const int k = next_read++;
        const uint64_t expected = xdvdfs_partition_bases[k] + xdvdfs_descriptor_offset;
        if (offset != expected || length != xdvdfs_descriptor_length)
            fail("read of " + std::to_string(length) + " bytes at " + std::to_string(offset) + " where base " +
                 std::to_string(k) + " was due");
        if (offset + length > image_size)
            fail("a descriptor read past the image's end at " + std::to_string(offset));
        const uint8_t mode = how[29 * k] % 4;
        memcpy(buffer, how + 29 * k + 1, length);
        *transferred = mode == 1 ? 0 : mode == 2 ? length - 1 - how[29 * k + 1] % length : length;
        return mode == 0 || mode == 2;
    };

    // What the probe must find.
    int found = -1;
    int reads = 0;
    for (int k = 0; k < 4; ++k) {
        if (image_size < xdvdfs_partition_bases[k] + xdvdfs_descriptor_offset + xdvdfs_descriptor_length)
            break;
        ++reads;
        if (how[29 * k] % 4 == 0 && memcmp(how + 29 * k + 1, magic, 20) == 0) {
            found = k;
            break;
        }
    }

    uint32_t root_sector = 0xDEADBEEF, root_size = 0xDEADBEEF;
    std::string error = "untouched";
    const bool ok = find_xdvdfs_volume(image, root_sector, root_size, error);
    if (next_read != reads)
        fail(std::to_string(next_read) + " reads where " + std::to_string(reads) + " were due");
    if (ok != (found >= 0))
        fail(ok ? "a volume found where none is" : "the volume at base " + std::to_string(found) + " missed");
    if (ok) {
        if (image.partition_base != xdvdfs_partition_bases[found] || error != "untouched")
            fail("the wrong base, or an error text on success");
        if (root_sector != u32_at(how + 29 * found + 1 + 20) || root_size != u32_at(how + 29 * found + 1 + 24))
            fail("the root table's sector or size is not the descriptor's");
    } else if (error != "not an Xbox 360 disc image (no XDVDFS volume found)") {
        fail("failed with the text: " + error);
    }
    return 0;
}
