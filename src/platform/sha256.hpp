#pragma once
// SHA-256 from the system's own provider where it has one (CNG on Windows), OpenSSL's elsewhere.
#include <array>
#include <memory>
#include <optional>
#include <string_view>

namespace korva::platform {

class Sha256Engine {
 public:
  using Digest = std::array<unsigned char, 32>;

  Sha256Engine();

  // False when the provider could not start; nothing else works then.
  [[nodiscard]] bool ready() const;
  [[nodiscard]] bool update(std::string_view bytes);
  // The digest of everything fed so far; the engine is spent afterwards.
  std::optional<Digest> finish();

 private:
  struct State;
  struct Free {
    void operator()(State* state) const;
  };
  std::unique_ptr<State, Free> state_;
};

}  // namespace korva::platform
