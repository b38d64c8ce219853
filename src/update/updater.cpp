/*
 * Finds an update, downloads its package, verifies it and starts it as the installer. check stores
 * the endpoint's offer in pending_, and download_and_install takes it from there, or checks first,
 * and passes it to install. install moves strictly from version comparison through private folder,
 * download, signature and trusted comment to the starter, and a failure after the folder is made
 * removes it. The mutex guards pending_ alone and is not held during network or disk work.
 */
#include "update/updater.hpp"

#include "http/client.hpp"
#include "platform/file_io.hpp"
#include "platform/files.hpp"
#include "platform/private_files.hpp"
#include "platform/process.hpp"
#include "update/minisign.hpp"
#include "update/swap.hpp"
#include "update/version.hpp"
#include "platform/utf8.hpp"

namespace korva::update {
namespace {

#ifdef _WIN32
constexpr std::string_view kInstallerName = "korva-launcher-installer.exe";
#else
constexpr std::string_view kInstallerName = "korva-launcher-installer";
#endif

std::expected<std::uint32_t, std::string> start_detached(const std::filesystem::path& installer) {
  platform::SpawnRequest request;
  request.program = installer;
  // The installer learns which executable it replaces; it waits for us to exit on its own.
  auto self = platform::current_executable_path();
#ifdef _WIN32
  // Without the target the installer would make an ordinary install instead of replacing this launcher.
  if (!self) return std::unexpected(self.error());
  request.arguments = windows_installer_arguments(platform::path_to_utf8(*self), platform::current_process_id());
#else
  // Here a missing own path is tolerated: the installer then starts without an argument.
  if (self) request.arguments.push_back(platform::path_to_utf8(*self));
#endif
  request.working_directory = installer.parent_path();
  return platform::spawn_detached(request);
}

}  // namespace

// An empty starter, the default argument, selects start_detached, so starter_ can be called
// without a test.
Updater::Updater(UpdaterSettings settings, InstallerStarter starter)
    : settings_(std::move(settings)), starter_(starter ? std::move(starter) : InstallerStarter(start_detached)) {}

std::expected<std::optional<UpdateOffer>, std::string> Updater::check() {
  const std::string url = render_endpoint(settings_.endpoint_template, settings_.target, settings_.current_version);
  http::Options options;
  options.max_body_bytes = settings_.max_answer_bytes;
  options.headers = {"Accept: application/json"};
  auto answer = http::get_text(url, options);
  if (!answer) return std::unexpected(answer.error());
  auto offer = read_endpoint_answer(answer->response.status, answer->body, settings_.target, settings_.current_version);
  if (!offer) return std::unexpected(offer.error());
  // The lock is taken only after the request. A failed check returns earlier and keeps the
  // previous offer, while an answer of no update clears it.
  std::lock_guard lock(mutex_);
  pending_ = *offer;
  return *offer;
}

std::expected<InstallStarted, std::string> Updater::download_and_install() {
  std::optional<UpdateOffer> offer;
  {
    std::lock_guard lock(mutex_);
    // The offer is copied and the lock released before check runs, because check locks the same
    // non-recursive mutex and would otherwise deadlock.
    offer = pending_;
  }
  if (!offer) {
    auto checked = check();
    if (!checked) return std::unexpected(checked.error());
    offer = *checked;
  }
  if (!offer) return std::unexpected(std::string("no update is available"));
  return install(*offer);
}

std::expected<InstallStarted, std::string> Updater::install(const UpdateOffer& offer) {
  const auto offered = parse_version(offer.version);
  const auto running = parse_version(settings_.current_version);
  if (!offered || !running) return std::unexpected(!offered ? offered.error() : running.error());
  // An offer can reach this public method without passing through check, so the version is
  // compared again. Equal versions are refused too, including those that differ only in build
  // metadata.
  if (!(*offered > *running)) {
    return std::unexpected("refusing update " + offer.version + ": not newer than " + settings_.current_version);
  }

  // The package streams into a folder only we can reach, hashed on its way; the file checked is the file started.
  if (auto made = platform::create_directories(settings_.download_parent); !made) {
    return std::unexpected(made.error());
  }
  auto folder = platform::make_private_dir(settings_.download_parent, "update-");
  if (!folder) return std::unexpected(folder.error());
  const auto installer = *folder / kInstallerName;
  platform::File file;
  // From here on errors leave through give_up, so that no partial or rejected package stays on
  // disk. It needs folder to hold a value.
  const auto give_up = [&](std::string text) -> std::expected<InstallStarted, std::string> {
    file = platform::File();  // closed first: Windows removes no open file
    (void)platform::remove_all(*folder);
    return std::unexpected(std::move(text));
  };
  auto created = platform::create_new_private_file(installer, true);
  if (!created) return give_up(created.error());
  file = std::move(*created);

  PackageHash hash;
  std::optional<std::string> write_error;
  http::Options options;
  options.max_body_bytes = settings_.max_package_bytes;
  auto download = http::get(offer.url, options, [&](std::string_view piece) -> std::expected<void, std::string> {
    // Hashing the same piece that is written lets the signature check below work without reading
    // the package back.
    hash.update(piece);
    auto written = platform::write_all(file, piece);
    if (!written) write_error = written.error();
    return written;
  });
  // A failed write is tested first, so a disk error appears with its own text and not as a failed
  // download.
  if (write_error) return give_up(*write_error);
  if (!download) return give_up("update download failed: " + download.error());
  if (!download->is_success()) return give_up("update download failed: " + download->status_text());
  // The file must be closed before it is started: Linux, for one, refuses to execute a file that
  // is still open for writing.
  if (auto closed = platform::sync_and_close(file); !closed) return give_up(closed.error());

  // The lambda captures locals by reference, so package must not outlive this call. It runs only
  // for a legacy signature.
  const PackageFile package{hash.digest(),
                            [&] { return platform::read_file_bounded(installer, settings_.max_package_bytes); }};
  auto verified = verify_update(settings_.public_key, offer.signature, package);
  if (!verified) return give_up(verified.error());
  // The signer names the version in the trusted comment; an old package offered as newer is a rollback.
  if (*verified != update_trusted_comment(offer.version)) {
    return give_up("update signature does not match version " + offer.version);
  }
  auto pid = starter_(installer);
  // If the start fails the folder is removed; after a successful start it stays, because the
  // installer runs from it.
  if (!pid) return give_up(pid.error());
  {
    std::lock_guard lock(mutex_);
    // Cleared only after a successful start, so a failed attempt can be repeated with the same
    // offer.
    pending_.reset();
  }
  return InstallStarted{offer.version, installer, *pid};
}

}  // namespace korva::update
