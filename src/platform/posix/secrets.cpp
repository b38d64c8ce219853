/*
 * Stores, reads and deletes text secrets in the desktop keyring through libsecret. Every call uses
 * the same schema and finds its entry by the "key" attribute, so the key must match exactly
 * between calls. The calls are synchronous and block until the keyring service answers, which can
 * include the user unlocking it.
 */
#include "platform/secrets.hpp"

#include <libsecret/secret.h>

namespace korva::platform {
namespace {

// One schema for every entry of the launcher: the key names the entry within it.
const SecretSchema* schema() {
  // The attribute list ends at the entry with a null name.
  static const SecretSchema launcher_schema = {
      "com.korva.launcher.Secret",
      SECRET_SCHEMA_NONE,
      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &launcher_schema;
}

// Takes over the error: the message is copied before g_clear_error frees it, so callers must not
// use the pointer afterwards. A null error is allowed.
std::string failure_text(GError* error) {
  std::string text = "the keyring did not answer: ";
  text += error != nullptr ? error->message : "no reason given";
  g_clear_error(&error);
  return text;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> read_secret(std::string_view key) {
  GError* error = nullptr;
  const std::string name(key);
  gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "key", name.c_str(), nullptr);
  if (error != nullptr) return std::unexpected(failure_text(error));
  // No value and no error means there is no such entry, which is a success holding an empty
  // optional.
  if (value == nullptr) return std::optional<std::string>();
  std::optional<std::string> found(value);
  // The value belongs to the caller and is freed with libsecret's own function, which also wipes
  // the memory.
  secret_password_free(value);
  return found;
}

std::expected<void, std::string> write_secret(std::string_view key, std::string_view label, std::string_view value) {
  GError* error = nullptr;
  const std::string name(key);
  const std::string shown(label);
  const std::string text(value);
  // An entry with the same key is replaced. The attribute pairs are variable arguments, so the
  // closing nullptr is required.
  if (secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, shown.c_str(), text.c_str(), nullptr, &error,
                                 "key", name.c_str(), nullptr) == FALSE) {
    return std::unexpected(failure_text(error));
  }
  return {};
}

std::expected<void, std::string> delete_secret(std::string_view key) {
  GError* error = nullptr;
  const std::string name(key);
  secret_password_clear_sync(schema(), nullptr, &error, "key", name.c_str(), nullptr);
  // The return value is also FALSE when nothing matched, so only the error decides. Deleting a
  // missing key succeeds.
  if (error != nullptr) return std::unexpected(failure_text(error));
  return {};
}

}  // namespace korva::platform
