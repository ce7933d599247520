// One uncopyable owner per kind of system handle, each with its own "no handle" value.
#pragma once

#include <windows.h>

#include <objbase.h>
#include <shtypes.h>

#include <memory>
#include <utility>

namespace quendra {

template <typename Traits>
class UniqueHandle {
public:
    using Type = typename Traits::Type;

    UniqueHandle() = default;
    explicit UniqueHandle(Type handle) : handle_(handle) {}
    ~UniqueHandle() { Close(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) Attach(other.Release());
        return *this;
    }

    Type Get() const { return handle_; }
    bool Valid() const { return handle_ != Traits::Invalid(); }
    explicit operator bool() const { return Valid(); }

    // Takes ownership of a new handle, closing the one held before.
    void Attach(Type handle) {
        Close();
        handle_ = handle;
    }
    Type Release() { return std::exchange(handle_, Traits::Invalid()); }
    bool Close() {
        if (!Valid()) return true;
        return Traits::Close(std::exchange(handle_, Traits::Invalid()));
    }

private:
    Type handle_ = Traits::Invalid();
};

struct FileHandleTraits {
    using Type = HANDLE;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static bool Close(Type h) { return CloseHandle(h) != FALSE; }
};
struct KernelHandleTraits {  // threads, processes, events, mutexes
    using Type = HANDLE;
    static Type Invalid() { return nullptr; }
    static bool Close(Type h) { return CloseHandle(h) != FALSE; }
};
struct FindHandleTraits {
    using Type = HANDLE;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static bool Close(Type h) { return FindClose(h) != FALSE; }
};
struct ModuleHandleTraits {
    using Type = HMODULE;
    static Type Invalid() { return nullptr; }
    static bool Close(Type h) { return FreeLibrary(h) != FALSE; }
};
struct GdiObjectTraits {
    using Type = HGDIOBJ;
    static Type Invalid() { return nullptr; }
    static bool Close(Type h) { return DeleteObject(h) != FALSE; }
};
struct MemoryDcTraits {
    using Type = HDC;
    static Type Invalid() { return nullptr; }
    static bool Close(Type h) { return DeleteDC(h) != FALSE; }
};
struct LocalMemoryTraits {  // buffers the system allocated with LocalAlloc (FormatMessageW)
    using Type = HLOCAL;
    static Type Invalid() { return nullptr; }
    static bool Close(Type h) { return LocalFree(h) == nullptr; }
};
struct HookTraits {
    using Type = HHOOK;
    static Type Invalid() { return nullptr; }
    static bool Close(Type h) { return UnhookWindowsHookEx(h) != FALSE; }
};

struct MenuTraits {
    using Type = HMENU;
    static Type Invalid() { return nullptr; }
    static bool Close(Type h) { return DestroyMenu(h) != FALSE; }
};
struct IconTraits {  // icons loaded with LoadImageW at a size of our own (not LR_SHARED)
    using Type = HICON;
    static Type Invalid() { return nullptr; }
    static bool Close(Type h) { return DestroyIcon(h) != FALSE; }
};

using FileHandle = UniqueHandle<FileHandleTraits>;
using KernelHandle = UniqueHandle<KernelHandleTraits>;
using FindHandle = UniqueHandle<FindHandleTraits>;
using ModuleHandle = UniqueHandle<ModuleHandleTraits>;
using GdiObject = UniqueHandle<GdiObjectTraits>;
using MemoryDc = UniqueHandle<MemoryDcTraits>;
using LocalMemory = UniqueHandle<LocalMemoryTraits>;
using HookHandle = UniqueHandle<HookTraits>;
using MenuHandle = UniqueHandle<MenuTraits>;
using IconHandle = UniqueHandle<IconTraits>;

// COM objects release their reference; shell item lists go back to the task allocator.
struct ComRelease {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <typename T>
using ComOwner = std::unique_ptr<T, ComRelease>;

// Takes a reference of its own to an object that the caller only lends.
template <typename T>
ComOwner<T> HoldCom(T* object) {
    if (object) object->AddRef();
    return ComOwner<T>(object);
}

struct ItemIdListFree {
    void operator()(ITEMIDLIST* list) const { CoTaskMemFree(list); }
};
using ItemIdListOwner = std::unique_ptr<ITEMIDLIST, ItemIdListFree>;

}  // namespace quendra
