// Packs a folder into an XDVDFS disc image, for the sample run and the
// extraction benchmark. A native Linux tool built from the same image writer
// the extractor's tests use:
//
//   xdvdfs_pack SOURCE_FOLDER IMAGE [PARTITION_BASE]
#include "xdvdfs_image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Builds one level of the tree and calls itself for each subfolder, so an empty folder becomes a
// directory item without children.
static std::vector<tree_item> read_tree(const fs::path& folder)
{
    std::vector<fs::directory_entry> entries{fs::directory_iterator(folder), fs::directory_iterator()};
    // Directory iteration has no specified order; sorting by path gives the writer the same item
    // order on every run.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    std::vector<tree_item> items;
    for (const fs::directory_entry& entry : entries) {
        tree_item item;
        item.name = entry.path().filename().string();
        if (entry.is_directory()) {
            item.directory = true;
            item.children = read_tree(entry.path());
        } else {
            // Only the path is stored, so file contents are not held in memory here.
            item.source_path = entry.path().string();
        }
        items.push_back(std::move(item));
    }
    return items;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s SOURCE_FOLDER IMAGE [PARTITION_BASE]\n", argv[0]);
        return 2;
    }
    // Base 0 lets strtoull accept decimal or 0x-prefixed hex: 0x10000 gives 65536.
    const uint64_t base = argc > 3 ? strtoull(argv[3], nullptr, 0) : 0;
    const int fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        perror(argv[2]);
        return 1;
    }
    image_sink sink;
    // pwrite may accept less than asked, so the loop continues from where it stopped: 4 of 10
    // bytes written leaves 6 at offset + 4. Writing at explicit offsets leaves the order of calls
    // to the image writer.
    sink.write = [fd](uint64_t offset, const void* data, size_t length) {
        const char* p = static_cast<const char*>(data);
        while (length > 0) {
            const ssize_t n = pwrite(fd, p, length, (off_t)offset);
            if (n <= 0)
                return false;
            p += n;
            offset += (uint64_t)n;
            length -= (size_t)n;
        }
        return true;
    };
    sink.set_size = [fd](uint64_t size) { return ftruncate(fd, (off_t)size) == 0; };
    const tree_image_result result = write_tree_image(sink, read_tree(argv[1]), base);
    close(fd);
    // An empty error string means success; bad usage exits with 2, any failure handled here with
    // 1.
    if (!result.error.empty()) {
        fprintf(stderr, "%s\n", result.error.c_str());
        return 1;
    }
    return 0;
}
