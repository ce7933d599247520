/*
 * Moves the body into a new std::thread and turns the system's refusal into false, assigning only
 * after a successful start.
 */
#include "shared/thread_start.h"

#include <system_error>

namespace quendra {

bool StartThread(std::thread& thread, std::function<void()> body) {
    try {
        thread = std::thread(std::move(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace quendra
