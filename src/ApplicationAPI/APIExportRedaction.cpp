/*
 * Turns the Base64 text into a JSON tree, deletes the password members at every depth and encodes
 * the rest again, with member order kept. Input that fails either decoding step yields none, never
 * the unredacted text.
 */
#include "ApplicationAPI/APIExportRedaction.h"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <array>
#include <string_view>

namespace quorvel {

namespace {

// Names match exactly, case included, so a new password member must be added here in each spelling
// or it stays in the export.
constexpr std::array<std::string_view, 6> kSecretKeys = {"machinePassword", "channelPassword", "groupPassword",
                                                         "machine_password", "channel_password", "group_password"};

void strip(nlohmann::ordered_json& value) {
  if (value.is_object()) {
    for (std::string_view key : kSecretKeys) value.erase(std::string(key));
    for (auto& [key, member] : value.items()) strip(member);
  } else if (value.is_array()) {
    for (auto& element : value) strip(element);
  }
}

}  // namespace

std::optional<std::string> APIExportRedaction::withoutSecrets(const std::string& base64Document) {
  // Without the abort option Qt skips invalid characters and decodes what remains.
  const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(base64Document),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  const QByteArray& bytes = decoded.decoded;
  auto document = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (document.is_discarded()) return std::nullopt;
  strip(document);
  const std::string text = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return QByteArray::fromStdString(text).toBase64().toStdString();
}

}  // namespace quorvel
