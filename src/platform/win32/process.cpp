#include <windows.h>

#include <vector>

#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"
#include "platform/utf8.hpp"
#include "platform/win32/failure.hpp"
#include "platform/win32/wide.hpp"
#include "platform/windows_command_line.hpp"

namespace korva::platform {
namespace {

using win32::failure;

// An inheritable duplicate of one of our handles, closed again once the child has its copy.
class InheritableCopy {
 public:
  InheritableCopy() = default;
  InheritableCopy(const InheritableCopy&) = delete;
  InheritableCopy& operator=(const InheritableCopy&) = delete;
  ~InheritableCopy() {
    if (handle_ != nullptr) ::CloseHandle(handle_);
  }

  // A null or invalid source (no console, say) stays null and is not handed on.
  DWORD copy(HANDLE source) {
    if (source == nullptr || source == INVALID_HANDLE_VALUE) return ERROR_SUCCESS;
    const HANDLE self = ::GetCurrentProcess();
    if (::DuplicateHandle(self, source, self, &handle_, 0, TRUE, DUPLICATE_SAME_ACCESS) == 0) {
      handle_ = nullptr;
      return ::GetLastError();
    }
    return ERROR_SUCCESS;
  }
  [[nodiscard]] HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// Owns the attribute list that names exactly which handles the child inherits.
class HandleList {
 public:
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;
  HandleList() = default;
  ~HandleList() {
    if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
  }

  DWORD init(std::vector<HANDLE>& handles) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (::InitializeProcThreadAttributeList(list, 1, 0, &size) == 0) return ::GetLastError();
    list_ = list;
    if (::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                    handles.size() * sizeof(HANDLE), nullptr, nullptr) == 0) {
      return ::GetLastError();
    }
    return ERROR_SUCCESS;
  }
  [[nodiscard]] LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

std::expected<std::uint32_t, std::string> spawn_detached(const SpawnRequest& request) {
  // The program runs as given (no search of PATH); the child reads its arguments back from
  // the one command line exactly as they are listed.
  const std::filesystem::path program = absolute_path(request.program);
  const auto line = windows_command_line(path_to_utf8(request.program), request.arguments);
  if (!line) return failure(ERROR_BAD_ARGUMENTS);
  std::wstring command_line = win32::to_wide(*line);  // CreateProcessW may write into it

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  InheritableCopy input;
  InheritableCopy output;
  InheritableCopy error;
  HandleList inherited;
  std::vector<HANDLE> handles;
  const bool redirect = request.standard_output != nullptr || request.standard_error != nullptr;
  if (redirect) {
    // Standard handles given at all must all be given: what is not redirected stays ours.
    const HANDLE out_source =
        request.standard_output != nullptr ? request.standard_output->native() : ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err_source =
        request.standard_error != nullptr ? request.standard_error->native() : ::GetStdHandle(STD_ERROR_HANDLE);
    for (const auto& [copy, source] : {std::pair{&input, ::GetStdHandle(STD_INPUT_HANDLE)},
                                       std::pair{&output, out_source}, std::pair{&error, err_source}}) {
      if (const DWORD failed = copy->copy(source); failed != ERROR_SUCCESS) return failure(failed);
      if (copy->get() != nullptr) handles.push_back(copy->get());
    }
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output.get();
    startup.StartupInfo.hStdError = error.get();
  }
  // Only the listed handles reach the child, whatever else of ours happens to be inheritable.
  DWORD flags = CREATE_NEW_PROCESS_GROUP;
  if (!handles.empty()) {
    if (const DWORD failed = inherited.init(handles); failed != ERROR_SUCCESS) return failure(failed);
    startup.lpAttributeList = inherited.get();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }

  const wchar_t* directory = request.working_directory.empty() ? nullptr : request.working_directory.c_str();
  PROCESS_INFORMATION started{};
  if (::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, handles.empty() ? FALSE : TRUE, flags,
                       nullptr, directory, &startup.StartupInfo, &started) == 0) {
    return std::unexpected(last_os_error_text());
  }
  // Nothing waits for the child: its handles go at once and it runs on by itself.
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return static_cast<std::uint32_t>(started.dwProcessId);
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::GetCurrentProcessId()); }

}  // namespace korva::platform
