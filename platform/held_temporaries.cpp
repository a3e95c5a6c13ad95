// held_temporaries.cpp: see held_temporaries.h.
#include "platform/held_temporaries.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {

// A slot goes from kFree through kFilling to kHeld and back through kFilling, so only the thread
// that won the exchange changes its path.
enum SlotState : int { kFree = 0, kFilling = 1, kHeld = 2 };

struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX] = {};
};

// Static and fixed in size, so removeHeldTemporaries can walk it in a signal handler without
// allocating or locking.
Slot g_slots[32];

} // namespace

void holdTemporary(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return;
    for (Slot& slot : g_slots) {
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kFilling))
            continue;
        // The terminating null is copied too; kHeld is stored only once the whole path is in
        // place.
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.state.store(kHeld);
        return;
    }
}

void releaseTemporary(const std::string& path)
{
    for (Slot& slot : g_slots) {
        if (slot.state.load() != kHeld || path != slot.path)
            continue;
        int expected = kHeld;
        if (slot.state.compare_exchange_strong(expected, kFilling)) {
            slot.path[0] = '\0';
            slot.state.store(kFree);
            return;
        }
    }
}

void discardTemporary(const std::string& path)
{
    ::unlink(path.c_str());
    // Let go only after the unlink, so an abrupt end in between still finds the path held.
    releaseTemporary(path);
}

void removeHeldTemporaries()
{
    for (Slot& slot : g_slots) {
        if (slot.state.load() == kHeld)
            ::unlink(slot.path);
    }
}

} // namespace platform
