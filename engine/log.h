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

// The run's last line: "The run ended: " and how (the show's end, Esc, a
// signal, a failure, Quit in the setup dialog). Called once by the live
// program as it ends. When nothing else of the run reached the log file, the
// line also carries the version, the start and the process, and no header
// line is written before it: such a run leaves one line.
void logRunEnd(const char* how);

} // namespace lumarack
