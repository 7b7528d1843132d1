#include "fakes/sprachwahl.h"

#include <stdlib.h>

#include <clocale>

#include "platform/i18n.h"

namespace orda::test {

namespace {
void setzen(const std::string& list) {
    ::setenv("LANGUAGE", list.c_str(), 1);
    bindtextdomain(GETTEXT_PACKAGE, ORDA_TEST_LOCALE);
    bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
    // A change of locale makes gettext forget the texts it looked up; setting the same
    // name again would not.
    std::setlocale(LC_MESSAGES, "C");
    std::setlocale(LC_MESSAGES, "C.UTF-8");
}
}  // namespace

Sprachwahl::Sprachwahl(const std::vector<std::string>& languages) {
    setzen(gettextSprachen(languages));
}

Sprachwahl::~Sprachwahl() { setzen("de"); }

}  // namespace orda::test
