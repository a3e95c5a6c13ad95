// pak_members.h: the members of a built data.pak, read with PhysFS (as the
// engine reads it), so tests can make variants of the show's own archive.
#pragma once

#include "zip_writer.h"

#include <string>
#include <vector>

// The eighteen files the show reads, in the archive's order.
extern const std::vector<std::string> kShowFiles;

// Every one of kShowFiles from `archive`; empty when the archive does not
// open or lacks one (`problem` then says which).
std::vector<ZipMember> readShowFiles(const std::string& archive, std::string& problem);
