// run_program.h: runs a program with an argument vector (no shell) and
// collects its exit status and what it wrote on its standard output and
// error, for the
// capture tests.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int status = -1;    // exit status, 128 + signal, or -1 if it never ran
    std::string output; // standard output
    std::string errors; // standard error
};

// `environment` entries ("NAME=value") replace or add to the test's own;
// `workingDirectory` empty keeps the test's.
ProgramRun runProgram(const std::vector<std::string>& argv, const std::string& workingDirectory = {},
                      const std::vector<std::string>& environment = {});

// A fresh empty directory under the test's scratch area.
std::string makeScratchDirectory(const std::string& label);

// Every entry of `dir` (not recursive), sorted.
std::vector<std::string> listDirectory(const std::string& dir);

std::string readFile(const std::string& path);
