// Reads a message box the way a player would: waits for the top-level dialog with this title, prints
// its texts (one per line), then presses its default button. Exits 1 when no such dialog appears.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Found {
  const wchar_t* title;
  // Stays null until find_dialog has a match, which is how wmain knows to keep polling.
  HWND dialog = nullptr;
};

BOOL CALLBACK find_dialog(HWND window, LPARAM context) {
  auto* found = reinterpret_cast<Found*>(context);
  wchar_t class_name[64] = {};
  wchar_t title[256] = {};
  ::GetClassNameW(window, class_name, 64);
  ::GetWindowTextW(window, title, 256);
  // "#32770" is the window class of system dialogs. Checking it keeps other windows with the same
  // title out, and a dialog that is still hidden is left for a later poll.
  if (std::wstring(class_name) == L"#32770" && std::wstring(title) == found->title && ::IsWindowVisible(window)) {
    found->dialog = window;
    // FALSE ends the enumeration at the first match.
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK print_text(HWND child, LPARAM /*context*/) {
  wchar_t class_name[64] = {};
  ::GetClassNameW(child, class_name, 64);
  // Message text sits in Static controls; buttons have another class, and an icon's Static has no
  // text and drops out below.
  if (std::wstring(class_name) != L"Static") return TRUE;
  const int length = ::GetWindowTextLengthW(child);
  if (length <= 0) return TRUE;
  // GetWindowTextW also writes a terminating null, so there is room for one more character until
  // the resize.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  ::GetWindowTextW(child, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  // With no output buffer this call only measures the UTF-8 length.
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), bytes, nullptr, nullptr);
  std::printf("%s\n", utf8.c_str());
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: dialog_probe TITLE SECONDS\n", stderr);
    return 2;
  }
  Found found{argv[1]};
  const long seconds = std::wcstol(argv[2], nullptr, 10);
  // Ten polls a second: 5 seconds give at most 50 tries. Text that is not a number counts as 0, so
  // no search is made.
  for (long waited = 0; waited < seconds * 10 && found.dialog == nullptr; ++waited) {
    ::EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&found));
    if (found.dialog == nullptr) ::Sleep(100);
  }
  if (found.dialog == nullptr) {
    std::fputs("dialog_probe: no dialog appeared\n", stderr);
    return 1;
  }
  ::EnumChildWindows(found.dialog, print_text, 0);
  // The text is written out before the button press lets the dialog's owner carry on.
  std::fflush(stdout);
  ::PostMessageW(found.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return 0;
}
