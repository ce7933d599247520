// Camellia's published test vectors: one plaintext under a key of each length, in hexadecimal.
#pragma once

namespace quendra::rfc3713 {

struct Vector {
    int bits;
    const char* key;
    const char* cipher;
};

inline constexpr const char* kPlain = "0123456789ABCDEFFEDCBA9876543210";

inline constexpr Vector kVectors[] = {
    {128, "0123456789ABCDEFFEDCBA9876543210", "67673138549669730857065648EABE43"},
    {192, "0123456789ABCDEFFEDCBA98765432100011223344556677", "B4993401B3E996F84EE5CEE7D79B09B9"},
    {256, "0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF", "9ACC237DFF16D76C20EF7C919E3A7509"},
};

}  // namespace quendra::rfc3713
