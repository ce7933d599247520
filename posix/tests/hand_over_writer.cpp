// Test helper run under Wine: writes the password hand-over file Quendra.pwd into a folder as the
// main program does, protected under this computer's name, so that native tests can make
// encrypted sets with the real split runner.
#include <windows.h>

#include <cstdio>
#include <string>

#include "shared/codepage.h"
#include "shared/split_set.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: hand_over_writer FOLDER PASSWORD\n", stderr);
        return 2;
    }
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 256] = {};
    DWORD length = static_cast<DWORD>(std::size(name));
    if (!GetComputerNameW(name, &length)) return 1;
    const std::string keyText = quendra::WideToAnsi(std::wstring(name, length).substr(0, 16)).value_or(std::string());
    const std::wstring text = quendra::ProtectPassword(argv[2], keyText) + L"\r\n";
    const std::string bytes(text.begin(), text.end());
    const std::wstring path = std::wstring(argv[1]) + L"\\Quendra.pwd";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size() ? 0 : 1;
}
