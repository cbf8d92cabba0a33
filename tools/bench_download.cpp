// One download through the launcher's HTTPS client, for tools/bench_download.sh:
//   bench_download.exe PORT PATH [EXPECTED_BYTES]
// GETs https://localhost:PORT/PATH with the launcher download's limits (64 MiB,
// 60 s per phase) and prints "STATUS BYTES SECONDS PEAK_WORKING_SET_BYTES": the
// call's own time, without the process start, and the process's peak working
// set as Windows reports it. Exit code 0 when the status is 200 and the body has
// EXPECTED_BYTES (when given).
#include "update/http_client.h"

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_download.exe PORT PATH [EXPECTED_BYTES]\n");
        return 2;
    }
    const uint16_t port = (uint16_t)_wtoi(argv[1]);
    const std::wstring path = argv[2];
    const unsigned long long expected = argc > 3 ? _wcstoui64(argv[3], nullptr, 10) : 0;

    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    std::string body;
    QueryPerformanceCounter(&start);
    const int32_t status = http_get_in(L"localhost", port, path, body, 67108864, 60000, 0);
    QueryPerformanceCounter(&end);
    const double seconds = (double)(end.QuadPart - start.QuadPart) / (double)frequency.QuadPart;

    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    std::printf("%d %llu %.4f %llu\n", status, (unsigned long long)body.size(), seconds,
                (unsigned long long)counters.PeakWorkingSetSize);
    return status == 200 && (argc <= 3 || body.size() == expected) ? 0 : 1;
}
