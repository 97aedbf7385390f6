// Whether the user's text is UTF-8, as the POSIX locale tells.
#include <langinfo.h>

#include <clocale>
#include <cstring>

#include "platform/cp437.h"

bool locale_uses_utf8() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}
