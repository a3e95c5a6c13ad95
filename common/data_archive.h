// data_archive.h: the name of the archive the show reads everything from,
// looked up beside the program, in the working directory and in the installed
// share/ folder. One name for the show's start-up (host/show_startup.h), the
// shader-cache helpers (warmup/) and the capture program, which each hand it
// to lrkInitEx or look it up themselves.
#pragma once

inline constexpr const char* kDataArchiveName = "data.pak";
