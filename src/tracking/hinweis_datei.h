#pragma once
#include <optional>
#include <string>

// The booking-hint mode under "hinweise" in the connection settings file.
namespace orda::HinweisDatei {

// The file's "hinweise" text; nothing when the file is no regular file of sane
// size holding a JSON object with a text there.
std::optional<std::string> lesen(const std::string& file);

// Rewrites the file with "hinweise" = `modus`, every other key kept in its place.
// The new text replaces the old one whole (temporary file, fsync, rename), mode 0600 as
// the file holds the password, so a failure never leaves a half-written file. Refused:
// a file that is read-only, someone else's, reached through someone else's link, or has
// further hard links (a rename would split them), and a file changed since it was read.
// Nothing on success, else the reason.
std::optional<std::string> schreiben(const std::string& file, const std::string& modus);

}  // namespace orda::HinweisDatei
