// File system steps the native tools share: whole reads and writes, folders made with their
// parents, the kind of a volume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quendra::posix {

// Fills the buffer up to size bytes unless the file ends first; -1 on a read error (errno kept).
int64_t ReadFull(int fd, uint8_t* buffer, size_t size);
// The same at a file offset, leaving the descriptor's own position alone.
int64_t ReadFullAt(int fd, uint8_t* buffer, size_t size, int64_t offset);
// false on a write error (errno kept).
bool WriteFull(int fd, const uint8_t* buffer, size_t size);

// The folder with every missing parent; true when it is a folder afterwards.
bool MakeFolders(const std::string& folder);

// FAT volumes hold no file of 4 GiB or more.
bool IsFatVolume(const std::string& folder);

}  // namespace quendra::posix
