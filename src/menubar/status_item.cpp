#include "core/app_delegate.h"

namespace orda {

void AppDelegate::setupStatusItem() {}

}  // namespace orda
