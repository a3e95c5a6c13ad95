// process_memory.h: how much memory this process holds, for the long-run
// checks (the capture tool's --debug report, the show probe's --rss lines).
// Linux only: resident memory comes from /proc/self/status.
#pragma once

#include <cstddef>

namespace platform {

// Resident set size in kB (VmRSS), or -1 when it cannot be read.
long residentKilobytes();

// Bytes of heap in use in kB: every live allocation of ours and of the
// libraries. Under AddressSanitizer its allocator answers; the process's
// resident memory there also holds the freed blocks the sanitizer keeps in
// quarantine, which this figure leaves out.
std::size_t heapInUseKilobytes();

} // namespace platform
