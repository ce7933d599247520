#include "shared/password_store.h"

#include <windows.h>
// After windows.h: the lean build leaves the protection functions out of it.
#include <wincrypt.h>

#include <dpapi.h>

#include <algorithm>
#include <cwctype>
#include <vector>

#include "shared/cipher.h"
#include "shared/codepage.h"
#include "shared/format.h"
#include "shared/handle.h"
#include "shared/split_set.h"
#include "shared/system_info.h"

namespace quendra {

namespace {

constexpr size_t kComputerKeyCharacters = 16;

// Ties the blobs to this tool set: another program of the same user that merely asks the system
// to open any blob it finds gets nothing without it.
constexpr char kEntropy[] = "Quendra password at rest";

DATA_BLOB EntropyBlob() {
    DATA_BLOB blob{};
    blob.cbData = static_cast<DWORD>(sizeof(kEntropy) - 1);
    blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(kEntropy));
    return blob;
}

// The protection functions' library brings a cryptography stack with it (under Wine a TLS library
// and a dozen more): loaded when a password is first protected or opened, not at every start.
struct UserProtection {
    ModuleHandle library = LoadSystemLibrary(L"crypt32.dll");
    decltype(&CryptProtectData) protect = LibraryFunction<decltype(&CryptProtectData)>(library, "CryptProtectData");
    decltype(&CryptUnprotectData) unprotect =
        LibraryFunction<decltype(&CryptUnprotectData)>(library, "CryptUnprotectData");
};

const UserProtection& Protection() {
    static const UserProtection protection;
    return protection;
}

void Wipe(std::vector<uint8_t>& bytes) {
    SecureZeroMemory(bytes.data(), bytes.size());
    bytes.clear();
}

bool IsHexText(const std::wstring& text) {
    return !text.empty() && text.size() % 2 == 0 &&
           std::all_of(text.begin(), text.end(), [](wchar_t c) { return std::iswxdigit(c) != 0; });
}

std::optional<std::wstring> OpenForUser(const std::wstring& hex) {
    if (!IsHexText(hex)) return std::nullopt;
    std::vector<uint8_t> bytes = HexDecode(hex);
    DATA_BLOB in{static_cast<DWORD>(bytes.size()), bytes.data()};
    DATA_BLOB entropy = EntropyBlob();
    DATA_BLOB out{};
    const auto unprotect = Protection().unprotect;
    if (!unprotect || !unprotect(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    const LocalMemory owner(out.pbData);
    std::wstring password = TextFromUtf16Le(out.pbData, out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    return password;
}

}  // namespace

std::optional<std::string> ComputerKeyText() {
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 256] = {};
    DWORD length = static_cast<DWORD>(std::size(computer));
    if (!GetComputerNameW(computer, &length)) return std::nullopt;
    return WideToAnsi(std::wstring_view(computer, length).substr(0, kComputerKeyCharacters));
}

std::wstring ProtectForUser(const std::wstring& password) {
    std::vector<uint8_t> plain = Utf16LeBytes(password);
    DATA_BLOB in{static_cast<DWORD>(plain.size()), plain.data()};
    DATA_BLOB entropy = EntropyBlob();
    DATA_BLOB out{};
    const auto protect = Protection().protect;
    const BOOL done =
        protect && protect(&in, L"Quendra", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    Wipe(plain);
    if (!done) return {};
    const LocalMemory owner(out.pbData);
    const std::string hex = HexEncode(out.pbData, out.cbData);
    return std::wstring(hex.begin(), hex.end());
}

std::optional<std::wstring> OpenProtectedPassword(const std::wstring& text) {
    const std::wstring trimmed = TrimmedText(text);
    if (auto password = OpenForUser(trimmed)) return password;
    const auto keyText = ComputerKeyText();
    if (!keyText) return std::nullopt;
    std::wstring password = UnprotectPassword(trimmed, *keyText);
    // The older form always carries the marker, so an empty result means it did not open.
    if (password.empty()) return std::nullopt;
    return password;
}

}  // namespace quendra
