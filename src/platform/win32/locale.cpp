#include <clocale>
#include <locale.h>

#include <memory>
#include <string>

#include "platform/locale.hpp"

namespace korva::platform {
namespace {

// What the thread had before, to put back.
struct PreviousLocale {
  int thread_mode = 0;
  std::string ctype;
};

}  // namespace

void use_environment_locale() { std::setlocale(LC_ALL, ""); }

ScopedUtf8Conversions::ScopedUtf8Conversions() {
  // The C runtime's locale turns per-thread first, so other threads keep theirs.
  const int mode = ::_configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
  if (mode == -1) return;
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  auto previous = std::make_unique<PreviousLocale>(PreviousLocale{mode, current != nullptr ? current : "C"});
  // ".UTF-8" needs the Universal C Runtime (Windows 10); an older runtime keeps its code page.
  if (std::setlocale(LC_CTYPE, ".UTF-8") == nullptr) {
    ::_configthreadlocale(mode);
    return;
  }
  utf8_ = previous.release();
}

ScopedUtf8Conversions::~ScopedUtf8Conversions() {
  if (utf8_ == nullptr) return;
  std::unique_ptr<PreviousLocale> previous(static_cast<PreviousLocale*>(utf8_));
  std::setlocale(LC_CTYPE, previous->ctype.c_str());
  ::_configthreadlocale(previous->thread_mode);
}

}  // namespace korva::platform
