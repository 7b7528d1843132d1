#pragma once
#include <cstddef>
#include <optional>
#include <string>

// Files read whole without blocking, and written whole, so neither a reader nor a crash
// meets half a text. Each write answers nothing on success, else the system's
// description of the error.
namespace orda::Datei {

// A file as it was read: its text and which file it was, so a later rewrite can tell
// whether someone changed it in between.
struct Stand {
    std::string text;
    unsigned mode = 0;  // permission bits
    unsigned eigner = 0;
    unsigned long long geraet = 0, knoten = 0, verweise = 0;  // st_dev, st_ino, st_nlink
};

// The whole text of a regular file (a symlink to one counts) of at most `maxBytes`, opened
// without blocking, so a FIFO, a device or a directory cannot stall or flood the reader.
// Nothing when it is missing or refused; `refused` then tells why, when it exists.
std::optional<Stand> lesen(const std::string& file, size_t maxBytes,
                           std::string* refused = nullptr);

// Creates `file` (never replaces one) with `text` and the permission bits `mode`, also
// against a restrictive umask, and syncs it and its folder. A write that fails half-way
// removes the file again: a half-written one would be read as invalid at every later start.
std::optional<std::string> anlegen(const std::string& file, const std::string& text,
                                   unsigned mode);

// Replaces `file` with `text` whole: a temporary file in the same folder gets `text` and
// `mode`, is synced and renamed over `file`, then the folder is synced. A failure leaves
// the old file as it was and no temporary file; temporary files that an earlier write
// left when it was killed are removed first. With `gelesen`, the rename happens only
// while `file` is still that file with that text: a change saved since is kept.
std::optional<std::string> ersetzen(const std::string& file, const std::string& text,
                                    unsigned mode, const Stand* gelesen = nullptr);

}  // namespace orda::Datei
