#include "core/app_delegate.h"

namespace orda {

void AppDelegate::diagnoseWennGewuenscht() {}

}  // namespace orda
