#include "DocumentSchema/MessageCodec.h"

#include "DocumentSchema/ReadableJsonError.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/util/json_util.h>

#include <climits>

namespace quorvel {

namespace pb = google::protobuf;

tl::expected<void, CodecError> MessageCodec::decodeBinaryInto(std::string_view bytes, pb::Message& message) {
  message.Clear();
  if (bytes.size() > static_cast<size_t>(INT_MAX)) {
    return tl::unexpected(CodecError{CodecError::Kind::MalformedBinary, "input too large"});
  }
  pb::io::CodedInputStream input(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
  input.SetRecursionLimit(kRecursionLimit);
  // A stray end-group tag stops the parse early; ConsumedEntireMessage catches it.
  if (!message.ParseFromCodedStream(&input) || !input.ConsumedEntireMessage()) {
    message.Clear();
    return tl::unexpected(CodecError{CodecError::Kind::MalformedBinary, {}});
  }
  return {};
}

tl::expected<void, CodecError> MessageCodec::decodeJsonInto(std::string_view text, pb::Message& message) {
  message.Clear();
  pb::util::JsonParseOptions options;
  options.ignore_unknown_fields = false;
  options.case_insensitive_enum_parsing = false;
  const auto status = pb::util::JsonStringToMessage(pb::StringPiece(text.data(), text.size()), &message, options);
  if (!status.ok()) {
    message.Clear();
    return tl::unexpected(
        CodecError{CodecError::Kind::MalformedJson, ReadableJsonError::describe(text, std::string(status.message()))});
  }
  return {};
}

tl::expected<std::string, CodecError> MessageCodec::encodeBinary(const pb::Message& message) {
  if (message.ByteSizeLong() > static_cast<size_t>(INT_MAX)) {
    return tl::unexpected(CodecError{CodecError::Kind::TooLarge, {}});
  }
  std::string out;
  if (!message.SerializeToString(&out)) return tl::unexpected(CodecError{CodecError::Kind::TooLarge, {}});
  return out;
}

tl::expected<std::string, CodecError> MessageCodec::encodeJson(const pb::Message& message) {
  pb::util::JsonPrintOptions options;
  options.add_whitespace = false;
  options.always_print_primitive_fields = false;
  options.always_print_enums_as_ints = false;
  options.preserve_proto_field_names = false;
  std::string out;
  const auto status = pb::util::MessageToJsonString(message, &out, options);
  if (!status.ok()) {
    return tl::unexpected(CodecError{CodecError::Kind::MalformedJson, std::string(status.message())});
  }
  return out;
}

}  // namespace quorvel
