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

}  // namespace

bool locale_uses_utf8() {
  // The C locale is ASCII wherever it is used: no locale file needs
  // reading to say so. Any other name is the C library's to look up.
  const char* name = ctype_locale_name();
  if (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) return false;
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}
