// process_memory.h: how much memory this process holds, for the long-run
// checks (the capture tool's --debug report, the show probe's --rss lines).
// Linux only: resident memory comes from /proc/self/status.
#pragma once

#include <cstddef>

namespace platform {

// From now on every block of 128 kB or more is mapped on its own and given
// back to the system when freed. By default the C library raises that size
// to the largest block freed so far (up to 32 MB), after which the start-up's
// decoded images and the driver's buffers stay in the heap once freed, and
// the show holds some 20 MB more for its whole length (its high-water mark
// at 1920 x 1080 goes past 400 MB). For the live show and its benchmark,
// first thing in main.
void giveBackLargeBlocks();

// Resident set size in kB (VmRSS), or -1 when it cannot be read.
long residentKilobytes();

// Bytes of heap in use in kB: every live allocation of ours and of the
// libraries. Under AddressSanitizer its allocator answers; the process's
// resident memory there also holds the freed blocks the sanitizer keeps in
// quarantine, which this figure leaves out.
std::size_t heapInUseKilobytes();

} // namespace platform
