# The WebView2 SDK, restored from NuGet into the build folder by the registry's ordinary client
# (`dotnet restore` of a project that names the package only); nothing of it is committed. The SDK's
# WRL-based helper header is not used: the few COM objects the host hands the runtime are our own.
# The oldest SDK with every interface the host asks for keeps the oldest runtimes it accepts.
set(KORVA_WEBVIEW2_VERSION "1.0.2903.40" CACHE STRING "Version of the Microsoft.Web.WebView2 NuGet package")
set(KORVA_WEBVIEW2_PACKAGES "${PROJECT_BINARY_DIR}/nuget" CACHE PATH "Where the WebView2 SDK is restored")
set(sdk "${KORVA_WEBVIEW2_PACKAGES}/microsoft.web.webview2/${KORVA_WEBVIEW2_VERSION}")

if(NOT EXISTS "${sdk}/build/native/include/WebView2.h")
  find_program(KORVA_DOTNET dotnet REQUIRED)
  set(restore_dir "${PROJECT_BINARY_DIR}/nuget-restore")
  file(MAKE_DIRECTORY "${restore_dir}")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/webview2/WebView2Sdk.csproj" "${restore_dir}/WebView2Sdk.csproj" COPYONLY)
  message(STATUS "Restoring Microsoft.Web.WebView2 ${KORVA_WEBVIEW2_VERSION} from NuGet")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
            "${KORVA_DOTNET}" restore "${restore_dir}/WebView2Sdk.csproj" --packages "${KORVA_WEBVIEW2_PACKAGES}"
            "-p:KorvaWebView2Version=${KORVA_WEBVIEW2_VERSION}" --verbosity quiet
    RESULT_VARIABLE restored OUTPUT_VARIABLE restore_output ERROR_VARIABLE restore_output)
  if(NOT restored EQUAL 0 OR NOT EXISTS "${sdk}/build/native/include/WebView2.h")
    message(FATAL_ERROR "could not restore Microsoft.Web.WebView2 ${KORVA_WEBVIEW2_VERSION}:\n${restore_output}")
  endif()
endif()

# The SDK's headers, with the one include name mingw-w64 spells differently; its warnings are not ours.
add_library(korva_webview2_sdk INTERFACE)
target_include_directories(korva_webview2_sdk SYSTEM INTERFACE
  "${CMAKE_CURRENT_LIST_DIR}/webview2/include" "${sdk}/build/native/include")
# The loader the launcher ships beside itself; it finds the installed runtime.
set(KORVA_WEBVIEW2_LOADER_DLL "${sdk}/runtimes/win-x64/native/WebView2Loader.dll" CACHE INTERNAL "")
set(KORVA_WEBVIEW2_HEADER "${sdk}/build/native/include/WebView2.h" CACHE INTERNAL "")

# The runtime version the SDK was built against, as the SDK's own options object reports it.
file(STRINGS "${sdk}/build/native/include/WebView2EnvironmentOptions.h" target_line
  REGEX "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L\"[0-9.]+\"")
string(REGEX MATCH "[0-9][0-9.]+" KORVA_WEBVIEW2_TARGET_VERSION "${target_line}")
if(NOT KORVA_WEBVIEW2_TARGET_VERSION)
  message(FATAL_ERROR "the WebView2 SDK ${KORVA_WEBVIEW2_VERSION} names no target runtime version")
endif()
target_compile_definitions(korva_webview2_sdk INTERFACE
  KORVA_WEBVIEW2_TARGET_VERSION="${KORVA_WEBVIEW2_TARGET_VERSION}")
