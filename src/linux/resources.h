#pragma once
#include <string>

typedef struct _GdkPixbuf GdkPixbuf;

namespace orda::desk {

// The application's resources: share/orda-viza beside the installed program, else the
// source tree's resources/ when run from a build folder.
std::string resourcesDir();

// The message catalogues: share/locale beside the installed program, else the build
// folder's locale/ (built by msgfmt), else the configured install path.
std::string localeDir();

// One of the shipped PNGs, decoded by the PNG loader directly: guessing the type would map
// the shared-mime database into the process for good. Null when it cannot be read.
GdkPixbuf* loadPng(const std::string& path);

}  // namespace orda::desk
