/*
 * Turns whatever is dragged onto a window into text and tells that window about each stage of the
 * drag. Entering data are matched against a priority list, and the chosen format and storage kind
 * stay in the target for the moves and the drop that follow. The drop converts that format and, if
 * it gives no text, tries the offered formats in the data's own order. The window gets the
 * target's address in a synchronous message and must copy the text while handling it, since the
 * text is cleared right afterwards. COM reference counting decides how long the target lives.
 */
#include "restore/drop_target.h"

#include <shlobj.h>
#include <shellapi.h>

#include <memory>
#include <mutex>
#include <vector>

#include "shared/codepage.h"
#include "shared/handle.h"

namespace quendra::restore {

namespace {

// The most entries read from a data object's format list.
constexpr ULONG kFormatLimit = 256;

// A storage medium owned until the end of its scope.
class Medium {
public:
    Medium() = default;
    ~Medium() {
        // The kind stays TYMED_NULL until GetData fills the medium, so a request that failed
        // before filling it releases nothing.
        if (medium_.tymed != TYMED_NULL) ReleaseStgMedium(&medium_);
    }
    Medium(const Medium&) = delete;
    Medium& operator=(const Medium&) = delete;
    STGMEDIUM* Get() { return &medium_; }

private:
    STGMEDIUM medium_{};
};

// The bytes of a global memory block, locked for the scope.
class GlobalBytes {
public:
    explicit GlobalBytes(HGLOBAL memory) : memory_(memory), bytes_(static_cast<const BYTE*>(GlobalLock(memory))) {
        if (bytes_) size_ = GlobalSize(memory);
    }
    ~GlobalBytes() {
        if (bytes_) GlobalUnlock(memory_);
    }
    GlobalBytes(const GlobalBytes&) = delete;
    GlobalBytes& operator=(const GlobalBytes&) = delete;
    const BYTE* Data() const { return bytes_; }
    size_t Size() const { return size_; }

private:
    HGLOBAL memory_;
    const BYTE* bytes_;
    size_t size_ = 0;
};

// The numbers of named formats are handed out by the system at run time, so they are kept here
// rather than written as constants.
struct Formats {
    CLIPFORMAT urlWide, url, idList, sourceUrl, groupDescriptorWide, html, dragContext, htmlFormat;
};

const Formats& RegisteredFormats() {
    static const Formats formats = [] {
        auto reg = [](const wchar_t* name) { return static_cast<CLIPFORMAT>(RegisterClipboardFormatW(name)); };
        Formats f{};
        f.urlWide = reg(L"UniformResourceLocatorW");
        f.url = reg(L"UniformResourceLocator");
        f.idList = reg(L"Shell IDList Array");
        f.sourceUrl = reg(L"msSourceUrl");
        f.groupDescriptorWide = reg(L"FileGroupDescriptorW");
        f.html = reg(L"text/html");
        f.dragContext = reg(L"DragContext");
        f.htmlFormat = reg(L"HTML Format");
        reg(L"FileContents");
        reg(L"FileNameW");
        return f;
    }();
    return formats;
}

// The order is the preference: for a link offered both as a wide address and as plain text, the
// address wins because it stands first.
std::vector<CLIPFORMAT> PriorityList() {
    const Formats& f = RegisteredFormats();
    return {f.urlWide,    f.url,   f.idList,      CF_UNICODETEXT, CF_TEXT, f.sourceUrl, f.groupDescriptorWide,
            f.html, f.dragContext, CF_HDROP, f.htmlFormat};
}

// The formats a data object offers for reading, in its own order.
std::vector<FORMATETC> OfferedFormats(IDataObject* data) {
    std::vector<FORMATETC> offered;
    IEnumFORMATETC* rawList = nullptr;
    if (!data || FAILED(data->EnumFormatEtc(DATADIR_GET, &rawList)) || !rawList) return offered;
    ComOwner<IEnumFORMATETC> list(rawList);
    std::vector<FORMATETC> entries(kFormatLimit);
    ULONG fetched = 0;
    // Next returns S_FALSE when it delivers fewer than 256 entries. That is the usual case and
    // counts as success here, so fetched tells how many entries are valid.
    if (FAILED(list->Next(kFormatLimit, entries.data(), &fetched))) return offered;
    for (ULONG i = 0; i < fetched && i < kFormatLimit; ++i) {
        // The enumerator allocates the device description for its caller, who must free it. The
        // pointer is cleared before the entry is copied, so no copy refers to freed memory.
        if (entries[i].ptd) CoTaskMemFree(entries[i].ptd);
        entries[i].ptd = nullptr;
        offered.push_back(entries[i]);
    }
    return offered;
}

// The result points into the vector and is valid only as long as that vector is unchanged. When a
// format is listed twice, the first entry decides the storage kind.
const FORMATETC* FindOffered(const std::vector<FORMATETC>& offered, CLIPFORMAT format) {
    for (const FORMATETC& entry : offered) {
        if (entry.cfFormat == format) return &entry;
    }
    return nullptr;
}

// A storage kind the format list did not name is asked for as global memory.
DWORD RequestedStorage(DWORD storageKind) { return storageKind ? storageKind : DWORD{TYMED_HGLOBAL}; }

// The data of one format as bytes (global memory or a stream), or none.
std::optional<std::vector<BYTE>> ReadBytes(IDataObject* data, CLIPFORMAT format, DWORD storageKind) {
    FORMATETC request{format, nullptr, DVASPECT_CONTENT, -1, RequestedStorage(storageKind)};
    Medium medium;
    if (FAILED(data->GetData(&request, medium.Get()))) return std::nullopt;
    STGMEDIUM* m = medium.Get();
    // The request may name several storage kinds at once, so the kind actually delivered is read
    // from the medium.
    if (m->tymed == TYMED_HGLOBAL) {
        // Declared after the medium, so the block is unlocked before the medium releases it.
        GlobalBytes bytes(m->hGlobal);
        if (!bytes.Data()) return std::nullopt;
        return std::vector<BYTE>(bytes.Data(), bytes.Data() + bytes.Size());
    }
    if (m->tymed == TYMED_ISTREAM && m->pstm) {
        std::vector<BYTE> bytes;
        BYTE block[4096];
        ULONG read = 0;
        // The end of the stream and a read error both end the loop; after an error the bytes read
        // so far are still returned.
        while (SUCCEEDED(m->pstm->Read(block, sizeof(block), &read)) && read > 0) {
            bytes.insert(bytes.end(), block, block + read);
        }
        return bytes;
    }
    return std::nullopt;
}

// Stops at the first zero character because a global block can be larger than the data put in it.
// An odd last byte is dropped: 7 bytes give 3 characters.
std::wstring WideText(const std::vector<BYTE>& bytes) {
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    if (!text.empty()) memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    return text.substr(0, text.find(L'\0'));
}

std::string ByteText(const std::vector<BYTE>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    return text.substr(0, text.find('\0'));
}

// Works on the handle itself, as DragQueryFileW needs it, rather than on copied bytes. Two files
// give "a", zero, "b", zero, zero; an empty list still gives one zero character, which HasText
// counts as text.
std::optional<std::wstring> FileDropPaths(IDataObject* data, DWORD storageKind) {
    FORMATETC request{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, RequestedStorage(storageKind)};
    Medium medium;
    if (FAILED(data->GetData(&request, medium.Get())) || medium.Get()->tymed != TYMED_HGLOBAL) return std::nullopt;
    HDROP drop = static_cast<HDROP>(medium.Get()->hGlobal);
    std::wstring paths;
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        UINT length = DragQueryFileW(drop, i, nullptr, 0);
        // The reported length leaves out the terminator, which the call writes all the same; the
        // extra character makes room for it and the resize removes it.
        std::wstring path(length + 1, L'\0');
        DragQueryFileW(drop, i, path.data(), length + 1);
        path.resize(length);
        paths += path + L'\0';
    }
    return paths + L'\0';
}

// The file-system paths of a shell ID list array; items without one are left out.
std::optional<std::wstring> IdListPaths(const std::vector<BYTE>& bytes) {
    if (bytes.size() < sizeof(UINT)) return std::nullopt;
    const auto* array = reinterpret_cast<const CIDA*>(bytes.data());
    size_t count = array->cidl;
    // The header is the count followed by count + 1 offsets, the parent folder's first. For 3
    // items that is 4 * 5 = 20 bytes, which must be present before an offset is read.
    if (sizeof(UINT) * (count + 2) > bytes.size()) return std::nullopt;
    auto itemAt = [&](size_t i) -> PCUIDLIST_RELATIVE {
        UINT offset = array->aoffset[i];
        return offset < bytes.size() ? reinterpret_cast<PCUIDLIST_RELATIVE>(bytes.data() + offset) : nullptr;
    };
    auto parent = reinterpret_cast<PCIDLIST_ABSOLUTE>(itemAt(0));
    if (!parent) return std::nullopt;
    std::wstring paths;
    for (size_t i = 1; i <= count; ++i) {
        PCUIDLIST_RELATIVE child = itemAt(i);
        if (!child) continue;
        // Each item is relative to the parent folder, while the path lookup needs a full list from
        // the desktop down.
        ItemIdListOwner full(ILCombine(parent, child));
        wchar_t path[MAX_PATH] = {};
        if (full && SHGetPathFromIDListW(full.get(), path)) paths += std::wstring(path) + L'\0';
    }
    return paths + L'\0';
}

std::optional<std::wstring> GroupDescriptorNames(const std::vector<BYTE>& bytes) {
    if (bytes.size() < sizeof(UINT)) return std::nullopt;
    const auto* group = reinterpret_cast<const FILEGROUPDESCRIPTORW*>(bytes.data());
    size_t count = group->cItems;
    // The stated count is capped by the descriptors that fit. With 592 bytes each after a 4-byte
    // count, 1188 bytes hold 2, even if the count says 5. The size check above keeps this
    // subtraction from wrapping.
    size_t available = (bytes.size() - offsetof(FILEGROUPDESCRIPTORW, fgd)) / sizeof(FILEDESCRIPTORW);
    std::wstring names;
    for (size_t i = 0; i < count && i < available; ++i) {
        if (!names.empty()) names += L'\n';
        // The length is bounded by the array, so a name that fills it without a terminator is not
        // read past its end.
        names += std::wstring(group->fgd[i].cFileName, wcsnlen(group->fgd[i].cFileName, MAX_PATH));
    }
    return names;
}

// Picks the conversion by format and returns nothing for an unknown one, which lets Drop try the
// offered formats one after another.
std::optional<std::wstring> ConvertToText(IDataObject* data, const std::vector<FORMATETC>& offered, CLIPFORMAT format,
                                          DWORD storageKind) {
    const Formats& f = RegisteredFormats();
    if (format == CF_HDROP) return FileDropPaths(data, storageKind);
    // This format is in the priority list but never gives text. If it is chosen on entry, the drag
    // is accepted and Drop has to find its text in another format.
    if (format == f.dragContext) return std::nullopt;
    std::optional<std::vector<BYTE>> bytes = ReadBytes(data, format, storageKind);
    if (!bytes) return std::nullopt;
    if (format == f.idList) return IdListPaths(*bytes);
    if (format == f.groupDescriptorWide) return GroupDescriptorNames(*bytes);
    if (format == CF_TEXT || format == f.url) return AnsiToWide(ByteText(*bytes));
    if (format == f.htmlFormat) {
        std::optional<std::string> ansi = Utf8ToAnsi(ByteText(*bytes));
        return ansi ? AnsiToWide(*ansi) : std::nullopt;
    }
    if (format == CF_UNICODETEXT || format == f.sourceUrl || format == f.html) return WideText(*bytes);
    if (format == f.urlWide) {
        std::wstring text = WideText(*bytes);
        // A browser's link drag carries its page fragment as HTML beside the address.
        if (const FORMATETC* html = FindOffered(offered, f.htmlFormat)) {
            // The call goes one level deep at most, since the HTML branch does not call back. If
            // the HTML cannot be converted, the address is returned alone.
            if (std::optional<std::wstring> htmlText = ConvertToText(data, offered, f.htmlFormat, html->tymed)) {
                text += L'\n' + *htmlText;
            }
        }
        return text;
    }
    return std::nullopt;
}

bool HasText(const std::optional<std::wstring>& text) { return text && !text->empty(); }

}  // namespace

void RegisterDropFormats() { RegisteredFormats(); }

// Gives up the creator's reference instead of deleting, because OLE may still hold its own while
// the target is registered.
void DropTargetRelease::operator()(DropTarget* target) const { target->Release(); }

DropTargetOwner DropTarget::Create(HWND target, UINT message) {
    RegisterDropFormats();
    return DropTargetOwner(new DropTarget(target, message));
}

HRESULT STDMETHODCALLTYPE DropTarget::QueryInterface(REFIID id, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
        *object = static_cast<IDropTarget*>(this);
        // The pointer handed out counts as a new reference, which the receiver must release.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE DropTarget::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

ULONG STDMETHODCALLTYPE DropTarget::Release() {
    // The count is kept in a local because the object's fields are gone after the delete.
    LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

// The earlier choice is cleared first, so data that offer no listed format leave zero, which
// DragEnter and DragOver report as no drop allowed.
void DropTarget::ChooseFormat(IDataObject* data) {
    chosenFormat_ = 0;
    storageKind_ = 0;
    std::vector<FORMATETC> offered = OfferedFormats(data);
    for (CLIPFORMAT format : PriorityList()) {
        if (const FORMATETC* entry = FindOffered(offered, format)) {
            chosenFormat_ = format;
            storageKind_ = entry->tymed;
            break;
        }
    }
    offersFileDrop_ = FindOffered(offered, CF_HDROP) != nullptr;
}

HRESULT STDMETHODCALLTYPE DropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
    {
        ComOwner<IDataObject> held = HoldCom(data);
        ChooseFormat(held.get());
    }
    if (effect) *effect = chosenFormat_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    Notify(kDropEnter, keyState, point);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DropTarget::DragOver(DWORD keyState, POINTL point, DWORD* effect) {
    // Relies on the choice made in DragEnter; no data object is passed while the pointer moves.
    if (effect) *effect = chosenFormat_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    Notify(kDropOver, keyState, point);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DropTarget::DragLeave() {
    // Leaving brings no key state or position, so the last known ones are sent again.
    Notify(kDropLeave, keyState_, point_);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DropTarget::Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
    ComOwner<IDataObject> held = HoldCom(data);
    text_.reset();
    fileDropText_.reset();
    std::vector<FORMATETC> offered = OfferedFormats(held.get());
    if (chosenFormat_) text_ = ConvertToText(held.get(), offered, chosenFormat_, storageKind_);
    if (!HasText(text_)) {
        // Cleared before the search, so if no format gives text the drop reports no effect and
        // E_FAIL, and the window gets no message.
        chosenFormat_ = 0;
        storageKind_ = 0;
        text_.reset();
        for (const FORMATETC& entry : offered) {
            std::optional<std::wstring> text = ConvertToText(held.get(), offered, entry.cfFormat, entry.tymed);
            if (HasText(text)) {
                chosenFormat_ = entry.cfFormat;
                storageKind_ = entry.tymed;
                text_ = std::move(text);
                break;
            }
        }
    }
    offersFileDrop_ = FindOffered(offered, CF_HDROP) != nullptr;
    if (const FORMATETC* fileDrop = FindOffered(offered, CF_HDROP)) {
        // When the file list is already the converted text it is reused, which saves asking the
        // data object for it again.
        fileDropText_ = chosenFormat_ == CF_HDROP ? text_ : FileDropPaths(held.get(), fileDrop->tymed);
    }

    HRESULT result = E_FAIL;
    if (chosenFormat_) {
        // Both texts must be set before this call and cleared after it: SendMessageW returns once
        // the window has handled the message, so they are readable exactly during that time.
        Notify(kDropDone, keyState, point);
        result = S_OK;
    }
    text_.reset();
    fileDropText_.reset();
    if (effect) *effect = chosenFormat_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return result;
}

void DropTarget::Notify(DropNotification code, DWORD keyState, POINTL point) {
    // Stored before sending, because the window reads them through the target passed in lParam.
    // Without a window they are still updated.
    keyState_ = keyState;
    point_ = point;
    if (target_) SendMessageW(target_, message_, code, reinterpret_cast<LPARAM>(this));
}

// Text without a zero character is returned whole, and a list holding just its closing zero gives
// an empty path.
std::wstring FirstDroppedPath(const std::wstring& paths) { return paths.substr(0, paths.find(L'\0')); }

}  // namespace quendra::restore
