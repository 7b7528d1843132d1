#pragma once
// Texts shown to the user go through gettext in the "orda-viza" domain; the msgids are the
// German texts, po/en.po holds the English ones. Marks: _("…") translates, N_("…") only
// marks for a table translated where it is shown, C_/NC_ with a context where one German
// word has two English ones, g_dngettext(GETTEXT_PACKAGE, …) where a number is in the text.
#ifndef GETTEXT_PACKAGE
#define GETTEXT_PACKAGE "orda-viza"
#endif
#include <glib/gi18n-lib.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace orda {

// The LANGUAGE list gettext gets from the user's preferred languages (in order, "C" and
// encodings already dropped): the catalogues before the first German entry are tried, then
// the German texts themselves; a list naming no German ends in English.
std::string gettextSprachen(const std::vector<std::string>& languages);

// The text with each "%s" replaced by the next value, in order: messages with values keep
// one msgid with their placeholders instead of pieces glued together.
std::string einsetzen(const char* text, std::initializer_list<std::string> werte);

}  // namespace orda
