/*
 * Rethrows the exception being handled to choose its text by type.
 */
#include "shared/failure_text.h"

#include <exception>
#include <new>

namespace quendra {

std::wstring CurrentFailureText() {
    try {
        // With no exception being handled, this calls std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        return L"メモリが不足しています";
    } catch (...) {
        return L"予期しないエラーが発生しました";
    }
}

}  // namespace quendra
