// Adds a certificate to the Root store of the Wine prefix it runs in, so that
// WinHTTP there trusts the local test release server's self-signed one.
//   trust_certificate.exe CERTIFICATE.der
// Exit code 0 when the store took it; 1 with a message otherwise. The change
// holds for the whole prefix, which is why the tests that need it run in a
// prefix of their own.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: trust_certificate.exe CERTIFICATE.der\n");
        return 1;
    }
    const HANDLE file =
        CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "trust_certificate: cannot open the certificate (error %lu)\n", GetLastError());
        return 1;
    }
    std::string bytes(64 * 1024, '\0');
    DWORD read = 0;
    const BOOL read_ok = ReadFile(file, &bytes[0], (DWORD)bytes.size(), &read, nullptr);
    CloseHandle(file);
    if (!read_ok || read == 0 || read == bytes.size()) {
        std::fprintf(stderr, "trust_certificate: the certificate is empty, unreadable or too large\n");
        return 1;
    }
    if (!CertAddEncodedCertificateToSystemStoreW(L"Root", reinterpret_cast<const BYTE*>(bytes.data()), read)) {
        std::fprintf(stderr, "trust_certificate: the Root store refused the certificate (error 0x%08lx)\n",
                     GetLastError());
        return 1;
    }
    return 0;
}
