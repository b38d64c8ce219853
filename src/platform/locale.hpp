#pragma once
// The process locale and a per-thread UTF-8 character set for libraries that convert names through it.

namespace korva::platform {

// Takes the locale the environment names (LANG, LC_*), as every executable does first.
void use_environment_locale();

// While alive, this thread's character conversions read and write UTF-8, whatever the process
// locale is (a C or POSIX locale included); the thread's previous locale comes back afterwards.
class ScopedUtf8Conversions {
 public:
  ScopedUtf8Conversions();
  ScopedUtf8Conversions(const ScopedUtf8Conversions&) = delete;
  ScopedUtf8Conversions& operator=(const ScopedUtf8Conversions&) = delete;
  ~ScopedUtf8Conversions();

 private:
  void* utf8_ = nullptr;
  void* previous_ = nullptr;
};

}  // namespace korva::platform
