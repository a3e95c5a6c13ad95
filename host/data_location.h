// data_location.h: where the show's data archive is looked for, in order:
// beside the program, in the working directory, then in ../share/m3917/
// relative to the program (the installed layout: bin/m3917 and
// share/m3917/data.pak under one prefix). The first one that exists is the
// archive, even when it turns out broken: the engine then says what is wrong
// with it rather than quietly taking another.
//
// Also what the data must hold: at least one of the show's own files at its
// top level (showDataFiles), which the programs hand to the engine
// (lumarack::setArchiveRequiredFiles) before they open the data.
//
// Used by host/main.cpp before the setup dialog opens and by m3917-capture.
// dataArchiveCandidates and showDataFiles are pure; the rest asks the system.
#pragma once

#include <string>
#include <vector>

namespace host {

// The places, each path lexically normal, duplicates dropped (a program run
// from its own directory). Directories may end in '/' or not.
std::vector<std::string> dataArchiveCandidates(const std::string& programDirectory, const std::string& workingDirectory,
                                               const std::string& archiveName);

// The directory of the running program (/proc/self/exe), empty if unknown.
std::string programDirectory();

// The candidates for this process, from programDirectory() and the working
// directory.
std::vector<std::string> systemDataArchiveCandidates(const std::string& archiveName);

// The first candidate that exists (a file or a directory); empty for none.
std::string firstExisting(const std::vector<std::string>& candidates);

// The names of the show's own files, as data.pak holds them: the eight
// programs, the images and the song.
const std::vector<std::string>& showDataFiles();

// The text for a search that found nothing: names every place tried.
std::string missingArchiveText(const std::string& archiveName, const std::vector<std::string>& tried);

} // namespace host
