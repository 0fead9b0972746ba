/*
 * Walks a message and its nested messages by reflection and reports the first string field whose
 * text is too long. The walk is depth first and stops at the first hit, whose description passes
 * unchanged up through the recursion.
 */
#include "DocumentSchema/OutsideTextCheck.h"

#include "CommonHelpers/OutsideText.h"

#include <google/protobuf/descriptor.h>

#include <string>
#include <vector>

namespace quorvel {

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// Goes by the schema's field name: "name" and "display_name" get the name bound, while "filename"
// and a bare "_name" get the text bound.
std::size_t boundOf(const FieldDescriptor& field) {
  const std::string& name = field.name();
  const bool isName = name == "name" || (name.size() > 5 && name.compare(name.size() - 5, 5, "_name") == 0);
  return isName ? OutsideText::kNameLimit : OutsideText::kTextLimit;
}

std::optional<QString> check(const Message& message, const QString& path) {
  const auto* reflection = message.GetReflection();
  std::vector<const FieldDescriptor*> fields;
  reflection->ListFields(message, &fields);
  for (const auto* field : fields) {
    // The path carries no list index, so a hit in any item of `channels` reads "channels.name".
    const QString where = path.isEmpty() ? QString::fromStdString(field->name())
                                         : path + QLatin1Char('.') + QString::fromStdString(field->name());
    const int count = field->is_repeated() ? reflection->FieldSize(message, field) : 1;
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
      for (int i = 0; i < count; ++i) {
        const Message& inner = field->is_repeated() ? reflection->GetRepeatedMessage(message, field, i)
                                                    : reflection->GetMessage(message, field);
        if (auto found = check(inner, where)) return found;
      }
    } else if (field->type() == FieldDescriptor::TYPE_STRING) {
      const std::size_t bound = boundOf(*field);
      std::string scratch;
      for (int i = 0; i < count; ++i) {
        const std::string& text = field->is_repeated() ? reflection->GetRepeatedStringReference(message, field, i, &scratch)
                                                       : reflection->GetStringReference(message, field, &scratch);
        // Measured in UTF-8 bytes, not characters; a text exactly at the bound passes.
        if (text.size() > bound) {
          return QStringLiteral("%1 holds %2 bytes; at most %3 are accepted").arg(where).arg(text.size()).arg(bound);
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<QString> OutsideTextCheck::overlong(const Message& message) { return check(message, {}); }

}  // namespace quorvel
