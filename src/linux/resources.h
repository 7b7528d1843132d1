#pragma once
#include <string>

namespace orda::desk {

// The application's resources: share/orda-viza beside the installed program, else the
// source tree's resources/ when run from a build folder.
std::string resourcesDir();

// The message catalogues: share/locale beside the installed program, else the build
// folder's locale/ (built by msgfmt), else the configured install path.
std::string localeDir();

}  // namespace orda::desk
