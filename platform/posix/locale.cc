// Whether the user's text is UTF-8, as the POSIX locale tells.
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"

namespace {

// The name setlocale(LC_CTYPE, "") takes: the first of LC_ALL, LC_CTYPE
// and LANG that is set and not empty, else the C locale.
const char* ctype_locale_name() {
  static const char* const kVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* variable : kVariables) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "C";
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether a locale name of the form language[_territory][.codeset][@modifier]
// names the UTF-8 codeset ("UTF-8" or "utf8", in any case).
bool name_says_utf8(const char* name) {
  const char* codeset = std::strchr(name, '.');
  if (codeset == nullptr) return false;
  ++codeset;
  const size_t length = std::strcspn(codeset, "@");
  const char* const spellings[] = {"utf-8", "utf8"};
  for (const char* spelling : spellings) {
    if (std::strlen(spelling) != length) continue;
    size_t i = 0;
    while (i < length && lower_ascii(codeset[i]) == spelling[i]) ++i;
    if (i == length) return true;
  }
  return false;
}

}  // namespace

bool locale_uses_utf8() {
  // The name alone answers the common cases, without the locale files that
  // setlocale reads (which cost more than the rest of a program's start):
  // the C locale is ASCII, and a name that says UTF-8 is the user's word
  // that their terminal takes it, installed locale or not. Other names
  // ("en_US", "ja_JP.eucJP") are the C library's to look up.
  const char* name = ctype_locale_name();
  if (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) return false;
  if (name_says_utf8(name)) return true;
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}
