#include "core/app_delegate.h"

namespace orda {

// The to-do list and the capture state arrive with the time-tracking subsystem.
void AppDelegate::fokusLaden() {}
void AppDelegate::erfLaden() {}

}  // namespace orda
