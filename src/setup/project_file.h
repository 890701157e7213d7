// The project file, ".nestcheck": found in a directory or the nearest one above it.
#pragma once

#include <string>

#include "nestcheck/nestcheck.h"

namespace nestcheck {

// Looks for ".nestcheck" from directory up to the root: "" is the working directory, whose
// files are then named relative to it (".nestcheck", "../.nestcheck", ...); any other is
// an absolute path. FOUND sets name and text; UNREADABLE the name, and why in text.
Environment::ProjectFile find_project_file_from(const std::string& directory, std::string& name, std::string& text);

// The directory part of a project file's name, with its '/' ("" for ".nestcheck").
std::string directory_of(const std::string& name);

}  // namespace nestcheck
