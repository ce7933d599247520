/*
 * Reads the cells of a list view in another process by placing each request in that process's own
 * memory. ReadListView opens the process behind the window, allocates one RemoteBlock there and,
 * for each cell, writes a fresh item record, sends the message and copies the text back. The block
 * is declared after the process handle, so it is released while that handle still exists.
 */
#include "tests/support/list_view_reader.h"

#include <commctrl.h>

#include <algorithm>
#include <cstddef>

#include "shared/handle.h"

namespace quendra::test {

namespace {

constexpr int kTextChars = 1024;

// One block in the other process: the item record, then its text buffer.
class RemoteBlock {
public:
    // The process handle is borrowed and must outlive the block. A failed allocation leaves
    // Address() null, which the caller has to check before reading or writing.
    RemoteBlock(HANDLE process, size_t bytes)
        : process_(process),
          address_(VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}
    ~RemoteBlock() {
        if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    }
    RemoteBlock(const RemoteBlock&) = delete;
    RemoteBlock& operator=(const RemoteBlock&) = delete;

    BYTE* Address() const { return static_cast<BYTE*>(address_); }
    bool Write(size_t offset, const void* data, size_t bytes) const {
        SIZE_T done = 0;
        // A copy that moved fewer bytes than asked counts as a failure.
        return WriteProcessMemory(process_, Address() + offset, data, bytes, &done) && done == bytes;
    }
    bool Read(size_t offset, void* data, size_t bytes) const {
        SIZE_T done = 0;
        return ReadProcessMemory(process_, Address() + offset, data, bytes, &done) && done == bytes;
    }

private:
    HANDLE process_;
    void* address_;
};

}  // namespace

std::vector<std::vector<std::wstring>> ReadListView(HWND list, int columns) {
    std::vector<std::vector<std::wstring>> rows;
    DWORD processId = 0;
    if (!list || !GetWindowThreadProcessId(list, &processId)) return rows;
    const KernelHandle process(
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId));
    if (!process) return rows;
    // Rounds the record size up to a multiple of 16 so that the text begins aligned: a record of
    // 88 bytes gives (88 + 15) / 16 * 16 = 96.
    constexpr size_t kTextOffset = (sizeof(LVITEMW) + 15) / 16 * 16;
    const RemoteBlock block(process.Get(), kTextOffset + kTextChars * sizeof(wchar_t));
    if (!block.Address()) return rows;

    const auto count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        std::vector<std::wstring> texts;
        for (int column = 0; column < columns; ++column) {
            LVITEMW item{};
            item.iSubItem = column;
            item.pszText = reinterpret_cast<wchar_t*>(block.Address() + kTextOffset);
            item.cchTextMax = kTextChars;
            const wchar_t empty = L'\0';
            // A failed copy drops the rows read so far too, so a caller never gets a list cut
            // short by it.
            if (!block.Write(0, &item, sizeof(item)) || !block.Write(kTextOffset, &empty, sizeof(empty))) return {};
            const auto length = static_cast<size_t>(SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                                                 reinterpret_cast<LPARAM>(block.Address())));
            // The length excludes the terminating null; the cap of 1023 keeps the read inside the
            // buffer.
            std::wstring text(std::min<size_t>(length, kTextChars - 1), L'\0');
            if (!text.empty() && !block.Read(kTextOffset, text.data(), text.size() * sizeof(wchar_t))) return {};
            texts.push_back(std::move(text));
        }
        rows.push_back(std::move(texts));
    }
    return rows;
}

}  // namespace quendra::test
