/*
 * Computes a SHA-256 digest piece by piece with Windows CNG. An engine is built, fed through
 * update as often as needed and ended with one successful finish. Setup failures do not throw:
 * they leave the engine not ready, and update and finish then report failure.
 */
#include <windows.h>
#include <bcrypt.h>

#include "platform/sha256.hpp"

namespace korva::platform {

namespace {

// CNG's SHA-256 provider, opened once for the process and shared by every hash object.
BCRYPT_ALG_HANDLE sha256_provider() {
  // A negative status means failure. The null is then kept for the life of the process, so later
  // engines are not ready either.
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    return ::BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0 ? opened : nullptr;
  }();
  return provider;
}

}  // namespace

struct Sha256Engine::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  // Must stay declared after hash: members are initialised in order, and this initialiser writes
  // the handle into hash.
  bool ready =
      sha256_provider() != nullptr && ::BCryptCreateHash(sha256_provider(), &hash, nullptr, 0, nullptr, 0, 0) >= 0;
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (hash != nullptr) ::BCryptDestroyHash(hash);
  }
};

Sha256Engine::Sha256Engine() : state_(new State) {}
void Sha256Engine::Free::operator()(State* state) const { delete state; }

bool Sha256Engine::ready() const { return state_ != nullptr && state_->ready; }

bool Sha256Engine::update(std::string_view bytes) {
  if (!ready()) return false;
  // CNG takes at most a ULONG at a time.
  constexpr std::size_t kMost = 1U << 30U;
  while (!bytes.empty()) {
    // Input of 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB; empty input succeeds without a call.
    const std::size_t part = bytes.size() < kMost ? bytes.size() : kMost;
    auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
    if (::BCryptHashData(state_->hash, data, static_cast<ULONG>(part), 0) < 0) return false;
    bytes.remove_prefix(part);
  }
  return true;
}

std::optional<Sha256Engine::Digest> Sha256Engine::finish() {
  Digest digest{};
  if (!ready() || ::BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0) < 0) {
    return std::nullopt;
  }
  // A finished hash object cannot be used again, so later calls to update or finish fail.
  state_->ready = false;
  return digest;
}

}  // namespace korva::platform
