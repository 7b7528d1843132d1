#pragma once
#include <string>

namespace orda::desk {

// The application's resources: share/orda-viza beside the installed program, else the
// source tree's resources/ when run from a build folder.
std::string resourcesDir();

}  // namespace orda::desk
