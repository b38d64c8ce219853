/*
 * Computes a SHA-256 digest piece by piece with OpenSSL's EVP interface. Data goes through any
 * number of update calls and then one finish, and a shared ready flag makes calls fail when setup
 * did not succeed or the digest was already taken.
 */
#include <openssl/evp.h>

#include "platform/sha256.hpp"

namespace korva::platform {

struct Sha256Engine::State {
  struct Free {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> context{EVP_MD_CTX_new()};
  // Initialized after context, which must therefore stay declared first.
  bool ready = context != nullptr && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
};

Sha256Engine::Sha256Engine() : state_(new State) {}
void Sha256Engine::Free::operator()(State* state) const { delete state; }

bool Sha256Engine::ready() const { return state_ != nullptr && state_->ready; }

bool Sha256Engine::update(std::string_view bytes) {
  return ready() && EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()) == 1;
}

std::optional<Sha256Engine::Digest> Sha256Engine::finish() {
  Digest digest{};
  unsigned int length = 0;
  if (!ready() || EVP_DigestFinal_ex(state_->context.get(), digest.data(), &length) != 1 || length != digest.size()) {
    return std::nullopt;
  }
  // A finalized context takes no more data, so later update and finish calls are refused.
  state_->ready = false;
  return digest;
}

}  // namespace korva::platform
