#pragma once

#include "DocumentSchema/CodecError.h"

#include <google/protobuf/message.h>
#include <tl/expected.hpp>

#include <QByteArray>
#include <string>
#include <string_view>

namespace quorvel {

// The two encodings of every document message.
// Binary: standard wire format; unknown fields are kept; nesting deeper than 100 or any
// malformed input fails as a whole. JSON: proto3 mapping, compact, JSON names, enum names
// (unnamed numbers as numbers), defaults left out; decoding accepts JSON and proto names,
// refuses unknown keys, a second member of a oneof and wrong types.
class MessageCodec {
 public:
  static constexpr int kRecursionLimit = 100;

  template <class M>
  static tl::expected<M, CodecError> decodeBinary(std::string_view bytes) {
    M message;
    if (auto ok = decodeBinaryInto(bytes, message); !ok) return tl::unexpected(ok.error());
    return message;
  }
  template <class M>
  static tl::expected<M, CodecError> decodeBinary(const QByteArray& bytes) {
    return decodeBinary<M>(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  }

  template <class M>
  static tl::expected<M, CodecError> decodeJson(std::string_view text) {
    M message;
    if (auto ok = decodeJsonInto(text, message); !ok) return tl::unexpected(ok.error());
    return message;
  }
  template <class M>
  static tl::expected<M, CodecError> decodeJson(const QByteArray& text) {
    return decodeJson<M>(std::string_view(text.constData(), static_cast<size_t>(text.size())));
  }

  static tl::expected<std::string, CodecError> encodeBinary(const google::protobuf::Message& message);
  static tl::expected<std::string, CodecError> encodeJson(const google::protobuf::Message& message);

  // Replace `message` with the decoded value; on failure `message` is left empty.
  static tl::expected<void, CodecError> decodeBinaryInto(std::string_view bytes,
                                                         google::protobuf::Message& message);
  static tl::expected<void, CodecError> decodeJsonInto(std::string_view text,
                                                       google::protobuf::Message& message);
};

}  // namespace quorvel
