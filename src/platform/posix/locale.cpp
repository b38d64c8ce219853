#include <clocale>
#include <locale.h>

#include "platform/locale.hpp"

namespace korva::platform {

void use_environment_locale() { std::setlocale(LC_ALL, ""); }

ScopedUtf8Conversions::ScopedUtf8Conversions() {
  // glibc builds C.UTF-8 in, so it exists even where no locale is installed.
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) return;
  utf8_ = utf8;
  previous_ = uselocale(utf8);
}

ScopedUtf8Conversions::~ScopedUtf8Conversions() {
  if (utf8_ == nullptr) return;
  uselocale(static_cast<locale_t>(previous_));
  freelocale(static_cast<locale_t>(utf8_));
}

}  // namespace korva::platform
