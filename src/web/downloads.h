#pragma once
#include <optional>
#include <string>

// Where downloads go, safely.
namespace orda::Downloads {

// A suggested name reduced to a plain file name: no folders, never "." or "..",
// no control characters, never empty.
std::string plainName(const std::string& suggested);

// Reserves the first free name in `folder`: name, 1-name, 2-name, … The file is
// created empty so no one else can take it before the download writes it.
// Nothing when the folder cannot take a file; `error` then says why.
std::optional<std::string> reserve(const std::string& folder, const std::string& name,
                                   std::string* error = nullptr);

}  // namespace orda::Downloads
