#pragma once
#include <optional>
#include <string>

// Files written whole, so neither a reader nor a crash meets half a text. Each call
// answers nothing on success, else the system's description of the error.
namespace orda::Datei {

// Creates `file` (never replaces one) with `text` and the permission bits `mode`, also
// against a restrictive umask, and syncs it and its folder. A write that fails half-way
// removes the file again: a half-written one would be read as invalid at every later start.
std::optional<std::string> anlegen(const std::string& file, const std::string& text,
                                   unsigned mode);

// Replaces `file` with `text` whole: a temporary file in the same folder gets `text` and
// `mode`, is synced and renamed over `file`, then the folder is synced. A failure leaves
// the old file as it was.
std::optional<std::string> ersetzen(const std::string& file, const std::string& text,
                                    unsigned mode);

}  // namespace orda::Datei
