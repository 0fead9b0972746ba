#pragma once

#include <QString>
#include <string>

namespace quorvel {

// Why a document message could not be decoded or encoded. Decoding never keeps a
// partial message, so the caller's stored bytes and existing values stay as they were.
struct CodecError {
  enum class Kind {
    MalformedBinary,  // truncated, bad tag or length, invalid UTF-8, nested deeper than 100
    MalformedJson,    // bad text, unknown key, second oneof member, wrong type, unknown enum name
    TooLarge,         // the encoding would take 2 GiB or more
  };

  Kind kind = Kind::MalformedBinary;
  std::string detail;  // the runtime's own explanation, when it gives one

  QString description() const;
};

}  // namespace quorvel
