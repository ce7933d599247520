// The drop target through its own interface, with data objects made here; and the destination
// edit of a real dialog (in this process) reacting to what it reports.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "restore/drop_target.h"
#include "restore/restore_dialog.h"
#include "restore/restore_dialog_res.h"
#include "restore/restore_job.h"
#include "restore/tests/set_maker.h"
#include "shared/codepage.h"
#include "tests/support/test_support.h"

namespace quendra::restore {
namespace {

namespace support = quendra::test;
namespace sets = quendra::restore::test;
using Bytes = std::vector<BYTE>;

// Registering a name again returns the same id, so the formats made here equal those that other
// code in the session registers under that name. Registered ids lie in 0xC000 to 0xFFFF, so the
// cast to 16 bits loses nothing.
CLIPFORMAT Format(const wchar_t* name) {
    return static_cast<CLIPFORMAT>(RegisterClipboardFormatW(name));
}

// The terminating null is part of the data: L"x" gives 4 bytes.
Bytes WideBytes(const std::wstring& text) {
    Bytes bytes((text.size() + 1) * sizeof(wchar_t));
    memcpy(bytes.data(), text.c_str(), bytes.size());
    return bytes;
}

Bytes AnsiBytes(const std::string& text) {
    return Bytes(text.begin(), text.end() + 1);
}

// Two paths a and b become the header followed by a, null, b, null, null; the second null in a row
// ends the list.
Bytes FileDropBytes(const std::vector<std::wstring>& paths) {
    std::wstring list;
    for (const std::wstring& path : paths) list += path + L'\0';
    list += L'\0';
    DROPFILES header{};
    // The list is found by its offset from the start of the block, here directly behind the
    // header; fWide tells the reader that it holds UTF-16.
    header.pFiles = sizeof(header);
    header.fWide = TRUE;
    Bytes bytes(sizeof(header) + list.size() * sizeof(wchar_t));
    memcpy(bytes.data(), &header, sizeof(header));
    memcpy(bytes.data() + sizeof(header), list.data(), list.size() * sizeof(wchar_t));
    return bytes;
}

// A shell ID list array: the desktop as parent, each item an absolute list below it.
Bytes IdListBytes(const std::vector<std::wstring>& paths) {
    // The lists are gathered before anything is laid out, as the size of the offset table depends
    // on how many paths could be parsed.
    std::vector<Bytes> items;
    for (const std::wstring& path : paths) {
        PIDLIST_ABSOLUTE list = nullptr;
        EXPECT_TRUE(SUCCEEDED(SHParseDisplayName(path.c_str(), nullptr, &list, 0, nullptr))) << "no item list";
        // A path that cannot be parsed fails the test without ending it, and is left out so that
        // the count and the offsets still match the items.
        if (!list) continue;
        const auto* start = reinterpret_cast<const BYTE*>(list);
        // ILGetSize counts the two zero bytes that end a list, so each copied item is complete by
        // itself.
        items.emplace_back(start, start + ILGetSize(list));
        ILFree(list);
    }
    const UINT count = static_cast<UINT>(items.size());
    // The table holds the count, the parent's offset and one offset for each item. With two items
    // that is 16 bytes: the desktop's list starts at 16 and the first item at 18.
    Bytes bytes(sizeof(UINT) * (count + 2), 0);
    auto* header = reinterpret_cast<UINT*>(bytes.data());
    header[0] = count;
    header[1] = static_cast<UINT>(bytes.size());
    bytes.insert(bytes.end(), {0, 0});  // the desktop: an empty list
    for (UINT i = 0; i < count; ++i) {
        // The offset is the size before the item is appended. The pointer is taken afresh each
        // time, since an insert can move the buffer and leave the earlier header pointer dangling.
        reinterpret_cast<UINT*>(bytes.data())[2 + i] = static_cast<UINT>(bytes.size());
        bytes.insert(bytes.end(), items[i].begin(), items[i].end());
    }
    return bytes;
}

Bytes GroupDescriptorBytes(const std::vector<std::wstring>& names) {
    // Counted from the offset of the array, because sizeof the whole structure already includes
    // one descriptor and would make the block one too long.
    Bytes bytes(offsetof(FILEGROUPDESCRIPTORW, fgd) + names.size() * sizeof(FILEDESCRIPTORW), 0);
    auto* group = reinterpret_cast<FILEGROUPDESCRIPTORW*>(bytes.data());
    group->cItems = static_cast<UINT>(names.size());
    // At most MAX_PATH - 1 characters are copied into a zeroed buffer, so even a name that is cut
    // short stays terminated.
    for (size_t i = 0; i < names.size(); ++i) wcsncpy(group->fgd[i].cFileName, names[i].c_str(), MAX_PATH - 1);
    return bytes;
}

// The data of a drag: formats in the order given, each in global memory.
class TestData final : public IDataObject {
public:
    explicit TestData(std::vector<std::pair<CLIPFORMAT, Bytes>> formats) : formats_(std::move(formats)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDataObject)) {
            *object = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // The count never frees anything; it starts at 1 for the test itself, so a value above 1 after
    // a drag shows a reference that was not given back.
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }  // lives on the test's stack

    // The first entry with the wanted format answers, provided the caller accepts global memory;
    // the aspect and index asked for are not looked at. Each call hands out a new block, which the
    // caller owns: with pUnkForRelease null, ReleaseStgMedium frees it.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        for (const auto& [id, bytes] : formats_) {
            if (id != format->cfFormat || !(format->tymed & TYMED_HGLOBAL)) continue;
            HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
            memcpy(GlobalLock(memory), bytes.data(), bytes.size());
            GlobalUnlock(memory);
            medium->tymed = TYMED_HGLOBAL;
            medium->hGlobal = memory;
            medium->pUnkForRelease = nullptr;
            ++reads_;
            return S_OK;
        }
        return DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    // A target learns nothing by asking here; the formats are known only through EnumFormatEtc and
    // GetData.
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    // Lists the formats in the order the test gave them, which the drag context case relies on.
    // The enumerator keeps its own copy of the entries, so the local vector may go when this
    // returns.
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** list) override {
        if (direction != DATADIR_GET) return E_NOTIMPL;
        std::vector<FORMATETC> entries;
        for (const auto& entry : formats_)
            entries.push_back({entry.first, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
        return SHCreateStdEnumFmtEtc(static_cast<UINT>(entries.size()), entries.data(), list);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

    ULONG References() const { return references_; }

private:
    std::vector<std::pair<CLIPFORMAT, Bytes>> formats_;
    ULONG references_ = 1;
    int reads_ = 0;
};

// What the target window was told, copied while each notification was handled.
struct Notice {
    WPARAM code;
    CLIPFORMAT format;
    // Empty when the target had no text to give, as opposed to a text of no characters.
    std::optional<std::wstring> text;
    bool offersFileDrop;
};
// Global because the window procedure has no other way to reach the test. The entries add up over
// several drags, so a test clears them before it counts.
std::vector<Notice> notices;

// wParam carries the kind of notification and lParam the drop target itself. The tests run no
// message loop before they look at the notices, so only a notification sent directly to the window
// is recorded in time.
LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kDropNotifyMessage) {
        const auto* target = reinterpret_cast<const DropTarget*>(lParam);
        notices.push_back({wParam, target->ChosenFormat(), target->Text(), target->OffersFileDrop()});
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class DropTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        OleInitialize(nullptr);
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = RecordingProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"QuendraDropRecorder";
        // The class stays registered after a test; registering it again fails without effect and
        // the window is made from the first registration.
        RegisterClassW(&windowClass);
        // A message-only window: it is never shown and needs no size, yet receives whatever is
        // sent to it.
        window_ = CreateWindowW(L"QuendraDropRecorder", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        notices.clear();
    }
    void TearDown() override {
        DestroyWindow(window_);
        OleUninitialize();
    }

    // One whole drag: enter, over, and a drop (or a leave); the effects of enter and drop.
    std::pair<DWORD, DWORD> Drag(TestData& data, bool drop = true) {
        // The target lives only as long as this call, so whatever it still holds of the data
        // should be released by the time the caller checks the reference count.
        DropTargetOwner target = DropTarget::Create(window_, kDropNotifyMessage);
        // The effect goes both ways: the source's permitted effects go in, the target's choice
        // comes out. Copy and move are both offered to show that copy is chosen.
        DWORD enterEffect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        target->DragEnter(&data, MK_LBUTTON, POINTL{10, 20}, &enterEffect);
        DWORD overEffect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        target->DragOver(MK_LBUTTON, POINTL{11, 21}, &overEffect);
        EXPECT_EQ(overEffect, enterEffect);
        DWORD dropEffect = DROPEFFECT_NONE;
        if (drop) {
            DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
            HRESULT result = target->Drop(&data, 0, POINTL{12, 22}, &effect);
            // The result and the effect must agree: a drop succeeds exactly when it reports a
            // copy, and a refused one must return a failure.
            EXPECT_EQ(SUCCEEDED(result), effect == DROPEFFECT_COPY);
            dropEffect = effect;
        } else {
            target->DragLeave();
        }
        return {enterEffect, dropEffect};
    }

    HWND window_ = nullptr;
};

struct DropCase {
    const char* label;
    std::vector<std::pair<CLIPFORMAT, Bytes>> formats;
    CLIPFORMAT chosen;  // at the drop
    std::wstring text;  // converted
    bool offersFileDrop;
};

TEST_F(DropTargetTest, ChoosesByPriorityAndConvertsTheData) {
    const CLIPFORMAT idList = Format(L"Shell IDList Array");
    const CLIPFORMAT urlWide = Format(L"UniformResourceLocatorW");
    const CLIPFORMAT url = Format(L"UniformResourceLocator");
    const CLIPFORMAT html = Format(L"HTML Format");
    const CLIPFORMAT group = Format(L"FileGroupDescriptorW");
    const CLIPFORMAT context = Format(L"DragContext");
    support::TempFolder folder(L"落とす");
    // Both folders must exist on disk, or the shell could not parse their paths into item lists.
    const std::wstring a = folder / L"一", b = folder / L"二";
    CreateDirectoryW(a.c_str(), nullptr);
    CreateDirectoryW(b.c_str(), nullptr);
    // File lists are expected as text with the nulls still inside, ending in two. The comparison
    // covers them, since std::wstring compares by length and not up to the first null.
    const std::wstring pathList = a + L'\0' + b + L'\0' + L'\0';
    const std::vector<DropCase> cases = {
        {"file drop list only", {{CF_HDROP, FileDropBytes({a, b})}}, CF_HDROP, pathList, true},
        {"the shell's item list wins over the file drop list",
         {{CF_HDROP, FileDropBytes({a, b})}, {idList, IdListBytes({a, b})}},
         idList,
         pathList,
         true},
        {"Unicode text wins over the file drop list",
         {{CF_HDROP, FileDropBytes({a})}, {CF_UNICODETEXT, WideBytes(L"文字 text")}},
         CF_UNICODETEXT,
         L"文字 text",
         true},
        {"ANSI text in the code page",
         {{CF_TEXT, AnsiBytes(*WideToAnsi(L"日本語テキスト"))}},
         CF_TEXT,
         L"日本語テキスト",
         false},
        {"ANSI address", {{url, AnsiBytes("http://example.invalid/a")}}, url, L"http://example.invalid/a", false},
        {"address with its HTML fragment",
         {{html, AnsiBytes(WideToUtf8(L"<b>頁</b>"))}, {urlWide, WideBytes(L"http://example.invalid/")}},
         urlWide,
         L"http://example.invalid/\n<b>頁</b>",
         false},
        {"HTML alone", {{html, AnsiBytes(WideToUtf8(L"<i>かな</i>"))}}, html, L"<i>かな</i>", false},
        {"file descriptors give their names",
         {{group, GroupDescriptorBytes({L"甲.txt", L"乙.txt"})}},
         group,
         L"甲.txt\n乙.txt",
         false},
        {"a drag context converts to nothing: the next format in the data's own order is taken",
         {{CF_UNICODETEXT, WideBytes(L"後")}, {context, AnsiBytes("x")}},
         CF_UNICODETEXT,
         L"後",
         false},
    };
    for (const DropCase& c : cases) {
        notices.clear();
        TestData data(c.formats);
        const auto [enterEffect, dropEffect] = Drag(data);
        EXPECT_EQ(enterEffect, static_cast<DWORD>(DROPEFFECT_COPY)) << c.label;
        EXPECT_EQ(dropEffect, static_cast<DWORD>(DROPEFFECT_COPY)) << c.label;
        // Ends the test on a wrong count, as the lines below index the three notices.
        ASSERT_EQ(notices.size(), 3u) << c.label;
        EXPECT_EQ(notices[0].code, kDropEnter);
        EXPECT_EQ(notices[1].code, kDropOver);
        EXPECT_EQ(notices[2].code, kDropDone);
        // Looked at only on the drop, since a format that turns out not to convert may be given up
        // for another by then.
        EXPECT_EQ(notices[2].format, c.chosen) << c.label;
        EXPECT_EQ(notices[2].text.value_or(L"<none>"), c.text) << c.label;
        EXPECT_EQ(notices[2].offersFileDrop, c.offersFileDrop) << c.label;
        EXPECT_EQ(data.References(), 1u) << c.label << ": the data object is not held after the drag";
    }
}

TEST_F(DropTargetTest, DataWithoutAnyTextFormatAreRefused) {
    for (bool onlyContext : {true, false}) {
        notices.clear();
        TestData data({{onlyContext ? Format(L"DragContext") : Format(L"FileContents"), AnsiBytes("x")}});
        const auto [enterEffect, dropEffect] = Drag(data);
        // A drag context is a format of the list, so the drag looks acceptable until its drop.
        EXPECT_EQ(enterEffect, onlyContext ? static_cast<DWORD>(DROPEFFECT_COPY) : DROPEFFECT_NONE);
        EXPECT_EQ(dropEffect, static_cast<DWORD>(DROPEFFECT_NONE));
        // Just enter and over: a drop that yields no text must not reach the window as done.
        ASSERT_EQ(notices.size(), 2u) << "no drop notification";
    }
}

TEST_F(DropTargetTest, LeaveIsReportedAndIdentityAnswersOnlyItsInterfaces) {
    TestData data({{CF_UNICODETEXT, WideBytes(L"x")}});
    Drag(data, false);
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[2].code, kDropLeave);

    DropTargetOwner target = DropTarget::Create(window_, kDropNotifyMessage);
    void* object = nullptr;
    EXPECT_EQ(target->QueryInterface(IID_IDropTarget, &object), S_OK);
    // QueryInterface has added a reference; giving it back must leave 1, the owner's own. Any
    // other number means the query did not count exactly once.
    EXPECT_EQ(target->Release(), 1u);
    EXPECT_EQ(target->QueryInterface(IID_IUnknown, &object), S_OK);
    EXPECT_EQ(target->Release(), 1u);
    EXPECT_EQ(target->QueryInterface(IID_IDataObject, &object), E_NOINTERFACE);
    // The pointer still held the address from the query before, so null here proves that the
    // refusal cleared it.
    EXPECT_EQ(object, nullptr);
}

// The real dialog on its own thread (with OLE, as the tool runs it) for a set made in a folder.
class DialogOnThread {
public:
    explicit DialogOnThread(const std::wstring& folder) {
        sets::SetSpec spec;
        spec.data = support::PatternBytes(5000);
        sets::MakeSplitSet(folder, spec);
        job_ = JobForProgram(folder + spec.name + L".exe");
        job_.setNameAnsi = WideToAnsi(job_.setName).value_or("");
        ApplyDialogDefaults(job_);
        // Started in the constructor's body, when all the members the thread uses have been
        // initialised, including those declared after thread_.
        thread_ = std::thread([this] {
            OleInitialize(nullptr);
            threadId_ = GetCurrentThreadId();
            RunRestoreDialog(job_, nullptr);
            OleUninitialize();
        });
        // Waits up to 20 seconds (400 times 50 ms). A thread id that is still zero means the
        // thread has not got past OleInitialize, so there is nothing to search yet.
        for (int i = 0; i < 400 && !dialog_; ++i) {
            Sleep(50);
            if (threadId_) EnumThreadWindows(threadId_, Found, reinterpret_cast<LPARAM>(&dialog_));
        }
        // The window is found while it is still being set up; it is shown once that is done.
        for (int i = 0; i < 400 && dialog_ && !IsWindowVisible(dialog_); ++i) Sleep(10);
    }
    ~DialogOnThread() {
        // Posted as if Cancel had been pressed, because only the dialog's own thread can end its
        // dialog. The join must follow: job_ is in use until then, and destroying a joinable
        // thread ends the process.
        if (dialog_) PostMessageW(dialog_, WM_COMMAND, IDCANCEL, 0);
        thread_.join();
    }
    HWND Dialog() const { return dialog_; }
    // GetFocus would answer only for the calling thread; this asks for the focus of the dialog's
    // thread.
    HWND Focus() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        return GetGUIThreadInfo(threadId_, &info) ? info.hwndFocus : nullptr;
    }
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }

private:
    static BOOL CALLBACK Found(HWND window, LPARAM found) {
        wchar_t className[16] = {};
        GetClassNameW(window, className, 16);
        // The system's class name for dialogs. TRUE goes on to the next window, FALSE below stops
        // at the first match.
        if (std::wstring(className) != L"#32770") return TRUE;  // OLE keeps windows of its own
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    RestoreJob job_;
    std::thread thread_;
    // Written by the dialog's thread and polled by the test's, hence atomic; dialog_ is touched by
    // the test's thread alone, as the enumeration calls back on its caller.
    std::atomic<DWORD> threadId_{0};
    HWND dialog_ = nullptr;
};

TEST_F(DropTargetTest, TheDestinationTakesTheFirstFolderOfDataThatListFiles) {
    support::TempFolder folder(L"復元 落");
    // The names contain a space and Japanese characters, so the quoting in the command line is
    // exercised too.
    const std::wstring first = folder / L"先 一", second = folder / L"先 二";
    CreateDirectoryW(first.c_str(), nullptr);
    CreateDirectoryW(second.c_str(), nullptr);
    DialogOnThread dialog(folder.Path());
    ASSERT_NE(dialog.Dialog(), nullptr);
    HWND edit = dialog.Item(IDC_OUTPUT_FOLDER);
    const std::wstring before = support::WindowText(edit);
    EXPECT_EQ(before, folder.Path());

    struct EditCase {
        const char* label;
        std::vector<std::pair<CLIPFORMAT, Bytes>> formats;
        std::wstring expected;
    };
    // The cases share one dialog and run in this order: the text case must come first, as it
    // expects the folder the dialog opened with. The second case lists the folders against their
    // name order, so the first in the list has to win.
    const std::vector<EditCase> cases = {
        {"text is not taken", {{CF_UNICODETEXT, WideBytes(first)}}, before},
        {"the first of several folders", {{CF_HDROP, FileDropBytes({second, first})}}, second + L"\\"},
        {"a shell drag with its item list",
         {{Format(L"Shell IDList Array"), IdListBytes({first})}, {CF_HDROP, FileDropBytes({first})}},
         first + L"\\"},
    };
    for (const EditCase& c : cases) {
        TestData data(c.formats);
        // The edit belongs to another thread but to this same process, so the target's address in
        // the notification is valid there.
        DropTargetOwner target = DropTarget::Create(edit, kDropNotifyMessage);
        DWORD effect = DROPEFFECT_COPY;
        target->DragEnter(&data, MK_LBUTTON, POINTL{0, 0}, &effect);
        EXPECT_EQ(dialog.Focus(), edit) << c.label << ": a drag over the edit gives it the focus";
        effect = DROPEFFECT_COPY;
        target->Drop(&data, 0, POINTL{0, 0}, &effect);
        EXPECT_EQ(support::WindowText(edit), c.expected) << c.label;
        // The command shown in the dialog must follow the edit: its -o option names the same
        // folder, in quotes.
        EXPECT_NE(support::WindowText(dialog.Item(IDC_COMMAND)).find(L"-o \"" + c.expected + L"\""),
                  std::wstring::npos)
            << c.label;
    }
}

}  // namespace
}  // namespace quendra::restore
