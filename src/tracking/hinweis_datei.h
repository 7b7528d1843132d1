#pragma once
#include <optional>
#include <string>

// The booking-hint mode under "hinweise" in the connection settings file.
namespace orda::HinweisDatei {

// The file's "hinweise" text; nothing when the file is no regular file of sane
// size holding a JSON object with a text there.
std::optional<std::string> lesen(const std::string& file);

// Rewrites the file with "hinweise" = `modus`, every other key kept in its place.
// The new text replaces the old one whole (temporary file, fsync, rename) with
// the old file's permissions, so a failure never leaves a half-written file.
// Nothing on success, else the reason.
std::optional<std::string> schreiben(const std::string& file, const std::string& modus);

}  // namespace orda::HinweisDatei
