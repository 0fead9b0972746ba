/*
 * Rewords the protobuf JSON parser's error messages for the person who supplied the file. The
 * parser's text is matched against a few known patterns, from the most specific to the most
 * general; the captured paths are respelled as JSON names and the captured types described in
 * plain words. A message that fits no pattern is passed on as its first line.
 */
#include "DocumentSchema/ReadableJsonError.h"

#include "CommonHelpers/JsonSyntaxError.h"

#include <google/protobuf/descriptor.h>
#include <nlohmann/json.hpp>

#include <QRegularExpression>
#include <QString>

namespace quorvel {

namespace {

// proto names in the parser's paths ("highlight_color") as the JSON spells them ("highlightColor").
std::string jsonPath(std::string_view protoPath) {
  std::string out;
  bool upper = false;
  for (char c : protoPath) {
    if (c == '_') {
      upper = true;
      continue;
    }
    // Only the letter after an underscore changes; points and indexes pass through, so
    // "channels[0].highlight_color" becomes "channels[0].highlightColor". The cast to unsigned
    // char is needed because toupper is undefined for negative values.
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return out;
}

std::string joinPath(const std::string& parent, const std::string& key) {
  if (parent.empty()) return key;
  if (key.empty()) return parent;
  return parent + "." + key;
}

std::string expectedOf(const std::string& type) {
  static constexpr std::string_view kTypeUrl = "type.googleapis.com/";
  if (type == "TYPE_STRING") return "a string";
  if (type == "TYPE_BOOL") return "true or false";
  if (type == "TYPE_BYTES") return "base64 text";
  if (type == "TYPE_DOUBLE" || type == "TYPE_FLOAT") return "a number";
  // Catches the type names left over, so it must follow the specific ones above.
  if (type.starts_with("TYPE_")) return "a whole number";
  if (type.starts_with(kTypeUrl)) {
    const std::string name = type.substr(kTypeUrl.size());
    const auto* pool = google::protobuf::DescriptorPool::generated_pool();
    // Only enums compiled into the program are found; a type URL naming anything else is described
    // as an object.
    if (const auto* e = pool->FindEnumTypeByName(name)) {
      std::string names;
      for (int i = 0; i < e->value_count(); ++i) names += (i ? ", " : "") + e->value(i)->name();
      return "one of " + names;
    }
    return "an object";
  }
  return "another kind of value";
}

// Keeps the text up to the first line break, without trailing points and spaces, so that it can
// end a longer sentence. Text with nothing left gives the general wording.
std::string firstLine(std::string_view message) {
  std::string line(message.substr(0, message.find('\n')));
  while (!line.empty() && (line.back() == '.' || line.back() == ' ')) line.pop_back();
  return line.empty() ? "the file does not match the configuration format" : line;
}

}  // namespace

std::string ReadableJsonError::describe(std::string_view text, std::string_view parserMessage) {
  // Text that is not JSON at all is described from the text itself, and the parser's message is
  // not used.
  if (!nlohmann::json::accept(text)) return JsonSyntaxError::describe(text);

  const QString message = QString::fromUtf8(parserMessage.data(), static_cast<qsizetype>(parserMessage.size()));
  // "(parent) key: Cannot find field." / "key: Proto field is not repeating, cannot start list."
  static const QRegularExpression keyProblem(QStringLiteral(R"(^(?:\(([^)]*)\) )?([^:(]*): (.*)$)"));
  // "(path): invalid value V for type T"
  static const QRegularExpression badValue(QStringLiteral(R"(^\(([^)]*)\): invalid value (.*) for type (\S+)$)"));
  static const QRegularExpression oneofTwice(
      QStringLiteral(R"(^\(([^)]*)\): invalid value oneof field '([^']*)' is already set\. Cannot set '([^']*)')"));

  // Tried before badValue, which would also match such a message if it ended in "for type T". With
  // 'kind' already set and 'b_c' refused at "channels[0]", the result names 'channels[0].bC' and
  // 'kind'.
  if (const auto m = oneofTwice.match(message); m.hasMatch()) {
    const std::string parent = jsonPath(m.captured(1).toStdString());
    return "'" + joinPath(parent, jsonPath(m.captured(3).toStdString())) +
           "' cannot be given together with another choice of '" + jsonPath(m.captured(2).toStdString()) + "'";
  }
  if (const auto m = badValue.match(message); m.hasMatch()) {
    return "wrong value at '" + jsonPath(m.captured(1).toStdString()) + "': expected " +
           expectedOf(m.captured(3).toStdString()) + " but found " + m.captured(2).toStdString();
  }
  // Needs its own test before keyProblem, which would match the leading colon as an empty key and
  // report a wrong value at ''.
  if (message.startsWith(u':') && message.contains(QStringLiteral("Root element must be a message"))) {
    return "the file must hold one JSON object";
  }
  // "(channels[0]) tint: Cannot find field." gives parent "channels[0]" and key "tint", hence
  // "unknown key 'channels[0].tint'".
  if (const auto m = keyProblem.match(message); m.hasMatch()) {
    const std::string path =
        joinPath(jsonPath(m.captured(1).toStdString()), jsonPath(m.captured(2).toStdString()));
    const QString problem = m.captured(3);
    if (problem.startsWith(QStringLiteral("Cannot find field"))) return "unknown key '" + path + "'";
    // Must precede the next test: "Proto field is not repeating, cannot start list." contains both
    // phrases but means that a list was given where one value belongs.
    if (problem.contains(QStringLiteral("not repeating"))) {
      return "wrong value at '" + path + "': expected a single value but found a list";
    }
    if (problem.contains(QStringLiteral("cannot start list")) || problem.contains(QStringLiteral("repeated"))) {
      return "wrong value at '" + path + "': expected a list";
    }
    return "wrong value at '" + path + "': " + firstLine(problem.toStdString());
  }
  return firstLine(parserMessage);
}

}  // namespace quorvel
