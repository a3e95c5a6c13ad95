// log.h: where the engine's log goes. lrkMsg hands every message to the sink;
// the default sink writes to standard error and appends to
// $XDG_STATE_HOME/m3917/m3917.log (log.cpp says how the file is kept). Programs
// and tests that want the lines elsewhere, or nowhere, install their own.
// Thread-safe; a sink may itself call lrkMsg.
//
// Public engine header: host/, warmup/ and capture/ may include it (listed in
// LUMARACK_PUBLIC_HEADERS in engine/CMakeLists.txt).
#pragma once

namespace lumarack {

// A sink replaces both standard error and the file; null restores them.
using LogSink = void (*)(const char* text, void* user);
void setLogSink(LogSink sink, void* user);

} // namespace lumarack
