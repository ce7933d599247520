#include "main/frame/single_instance.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace quendra::app {

namespace {

// A plain top-level window of this process with a title and, when asked, the instance property.
class TopWindow {
public:
    TopWindow(const wchar_t* title, const wchar_t* property) {
        window_ = CreateWindowExW(0, L"STATIC", title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        if (property) SetPropW(window_, property, reinterpret_cast<HANDLE>(1));
        property_ = property;
    }
    ~TopWindow() {
        if (property_) RemovePropW(window_, property_);
        DestroyWindow(window_);
    }
    HWND Get() const { return window_; }

private:
    HWND window_ = nullptr;
    const wchar_t* property_ = nullptr;
};

}  // namespace

TEST(SingleInstance, MutexTellsASecondStart) {
    const std::wstring name = L"QuendraInstanceTest" + std::to_wstring(GetCurrentProcessId());
    SingleInstance first(name);
    EXPECT_FALSE(first.AnotherRuns());
    SingleInstance second(name);
    EXPECT_TRUE(second.AnotherRuns());
}

TEST(SingleInstance, ThePropertyWinsOverTheBareTitle) {
    const std::wstring name = L"QuendraSearchTest" + std::to_wstring(GetCurrentProcessId());
    TopWindow marked(L" Quendra - Version 2.2.3.10", name.c_str());
    // Created later, the bare title lies above the marked window in the system's order.
    TopWindow titled(L"Quendra", nullptr);
    EXPECT_EQ(FindInstanceWindow(name), marked.Get());
    HWND byTitle = FindInstanceWindow(name + L"x");
    ASSERT_NE(byTitle, nullptr);
    EXPECT_EQ(quendra::test::WindowText(byTitle), L"Quendra");
}

}  // namespace quendra::app
