#include "DocumentSchema/MessageCodec.h"

#include "CommonHelpers/JsonSyntaxError.h"
#include "DocumentSchema/ReadableJsonError.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/util/json_util.h>

#include <nlohmann/json.hpp>

#include <climits>
#include <vector>

namespace quorvel {

namespace pb = google::protobuf;

namespace {

// Finds an array standing directly inside an array. No document message has a list of lists,
// yet the protobuf JSON parser flattens them into the outer list, so `[[item]]` would read as
// `[item]` and `[[]]` as nothing.
class NestedArrayFinder : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Where the first nested array stands ("channels[0]"), when there is one.
  std::optional<std::string> found;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override {
    value();
    frames_.push_back({false, {}, 0});
    return true;
  }
  bool key(string_t& key) override {
    frames_.back().key = key;
    return true;
  }
  bool end_object() override {
    frames_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    if (!frames_.empty() && frames_.back().isArray) {
      found = path();
      return false;
    }
    value();
    frames_.push_back({true, {}, 0});
    return true;
  }
  bool end_array() override {
    frames_.pop_back();
    return true;
  }
  // Malformed text is the protobuf parser's to describe.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  struct Frame {
    bool isArray;
    std::string key;
    std::size_t index;
  };

  // Counts an element of the enclosing array.
  bool value() {
    if (!frames_.empty() && frames_.back().isArray) ++frames_.back().index;
    return true;
  }

  // Called before the innermost array counts the element being read; the outer ones have.
  std::string path() const {
    std::string text;
    for (std::size_t i = 0; i < frames_.size(); ++i) {
      const auto& frame = frames_[i];
      if (frame.isArray) {
        text += "[" + std::to_string(i + 1 == frames_.size() ? frame.index : frame.index - 1) + "]";
      } else {
        if (!text.empty()) text += '.';
        text += frame.key;
      }
    }
    return text;
  }

  std::vector<Frame> frames_;
};

}  // namespace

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
  NestedArrayFinder nested;
  nlohmann::json::sax_parse(text.begin(), text.end(), &nested, nlohmann::json::input_format_t::json, false);
  if (nested.found) {
    return tl::unexpected(
        CodecError{CodecError::Kind::MalformedJson, "a list stands where an item belongs, at " + *nested.found});
  }
  // The protobuf parser keeps the last of a key given twice; the file may have meant the first.
  if (auto repeated = JsonSyntaxError::duplicateKey(text)) {
    return tl::unexpected(CodecError{CodecError::Kind::MalformedJson, std::move(*repeated)});
  }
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
