#pragma once
#include "platform/cookie.h"

typedef struct _SoupCookie SoupCookie;

namespace orda::desk {

Cookie fromSoupCookie(SoupCookie* cookie);
SoupCookie* newSoupCookie(const Cookie& cookie);  // caller frees with soup_cookie_free

}  // namespace orda::desk
