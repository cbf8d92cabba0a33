// Benchmark of the XDVDFS directory walk on images of at most 1 MiB shaped to
// multiply it (tables shared between entries), plus one whose root table is
// declared far larger than the image. A native Linux program built from the
// pure walk and the tests' image writer; tools/bench_walk.sh builds and runs it.
//
//   bench_walk [SECONDS [MIB]]
//
// Each shape runs in a child process of its own, which prints the walk's
// outcome, its time and its peak heap (every operator new counted, less every
// delete). A walk still running after SECONDS (default 20), or whose heap
// passes MIB (default 4096), is stopped, and what it had reached is printed
// instead. Prints figures and exits 0.
#include "install/xdvdfs.h"
#include "xdvdfs_image.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// [SECTION] Heap counting

static std::atomic<int64_t> live_bytes{0};
static std::atomic<int64_t> peak_bytes{0};

static void* counted_allocate(size_t size)
{
    void* p = malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    const int64_t now = live_bytes.fetch_add((int64_t)malloc_usable_size(p)) + (int64_t)malloc_usable_size(p);
    int64_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}

static void counted_free(void* p)
{
    if (p == nullptr)
        return;
    live_bytes.fetch_sub((int64_t)malloc_usable_size(p));
    free(p);
}

void* operator new(size_t size)
{
    return counted_allocate(size);
}
void* operator new[](size_t size)
{
    return counted_allocate(size);
}
void operator delete(void* p) noexcept
{
    counted_free(p);
}
void operator delete[](void* p) noexcept
{
    counted_free(p);
}
void operator delete(void* p, size_t) noexcept
{
    counted_free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    counted_free(p);
}

// [SECTION] Images

// A root table whose directory points at a 64 MiB table that the small image
// cannot hold.
static void write_table_past_the_end(bytes_image& image)
{
    image.put(33 * 2048, encode_table({{0, file_entry("default.xex", 33, 1, 0, 8)},
                                       {32, directory_entry("huge", 34, (uint32_t)xdvdfs_max_table_size)}},
                                      2048));
    write_descriptor(image.sink, 0, 33, 2048);
    image.sink.set_size(64 * 2048);
}

// [SECTION] One walk

static double elapsed_ms(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

static double mib(int64_t bytes)
{
    return (double)bytes / 1048576.0;
}

static void run_walk(const char* name, const std::vector<uint8_t>& bytes, unsigned limit_seconds, int64_t limit_mib)
{
    ImageContext image;
    image.image_size = bytes.size();
    image.read = [&bytes](uint64_t offset, void* buffer, uint32_t length, uint32_t* transferred) {
        const uint64_t available = offset >= bytes.size() ? 0 : std::min<uint64_t>(length, bytes.size() - offset);
        memcpy(buffer, bytes.data() + offset, (size_t)available);
        *transferred = (uint32_t)available;
        return true;
    };
    const int64_t baseline = live_bytes.load();
    peak_bytes.store(baseline);
    const auto start = std::chrono::steady_clock::now();

    std::atomic<bool> finished{false};
    std::thread watch([&] {
        while (!finished.load()) {
            const int64_t heap = live_bytes.load() - baseline;
            if (elapsed_ms(start) > limit_seconds * 1000.0 || heap > limit_mib * 1048576) {
                printf("%-58s %7zu KiB  stopped after %.1f s: still walking, heap %.1f MiB (peak %.1f MiB)\n", name,
                       bytes.size() / 1024, elapsed_ms(start) / 1000.0, mib(heap), mib(peak_bytes.load() - baseline));
                fflush(stdout);
                _exit(0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    uint32_t root_sector = 0, root_size = 0;
    std::string error;
    std::vector<image_file_entry> files;
    std::vector<std::wstring> directories;
    bool ok = false;
    try {
        ok = find_xdvdfs_volume(image, root_sector, root_size, error) &&
             walk_directory_table(image, root_sector, root_size, L"", files, directories, 0, error);
    } catch (const std::exception& e) {
        error = std::string("exception: ") + e.what();
    }
    const double ms = elapsed_ms(start);
    finished.store(true);
    watch.join();
    printf("%-58s %7zu KiB  %9.1f ms  peak heap %7.1f MiB  %zu files, %zu directories: %s\n", name, bytes.size() / 1024,
           ms, mib(peak_bytes.load() - baseline), files.size(), directories.size(), ok ? "walked" : error.c_str());
    fflush(stdout);
}

int main(int argc, char** argv)
{
    const unsigned limit_seconds = argc > 1 ? (unsigned)strtoul(argv[1], nullptr, 10) : 20;
    const int64_t limit_mib = argc > 2 ? (int64_t)strtoll(argv[2], nullptr, 10) : 4096;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> images;
    for (const named_layered_shape& shape : walk_stress_shapes()) {
        bytes_image image;
        const tree_image_result written = write_layered_image(image.sink, shape.shape);
        if (!written.error.empty()) {
            fprintf(stderr, "bench_walk: %s: %s\n", shape.name, written.error.c_str());
            return 1;
        }
        images.emplace_back(shape.name, std::move(image.bytes));
    }
    {
        bytes_image image;
        write_table_past_the_end(image);
        images.emplace_back("root table declared 64 MiB in a 128 KiB image", std::move(image.bytes));
    }

    printf("%-58s %11s\n", "image", "size");
    for (const auto& [name, image] : images) {
        fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            run_walk(name.c_str(), image, limit_seconds, limit_mib);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            printf("%-58s ended abnormally (status %d)\n", name.c_str(), status);
    }
    return 0;
}
