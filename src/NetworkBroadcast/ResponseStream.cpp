/*
 * Serialises a StreamResponse into a gRPC byte buffer, which the message overload of send() passes
 * to the byte-buffer overload that subclasses implement.
 */
#include "NetworkBroadcast/ResponseStream.h"

#include <grpcpp/impl/serialization_traits.h>

#include <utility>

namespace quorvel {

void ResponseStream::send(const sharing::StreamResponse& message, Completion done) {
  send(serialize(message), std::move(done));
}

grpc::ByteBuffer ResponseStream::serialize(const sharing::StreamResponse& message) {
  grpc::ByteBuffer bytes;
  bool ownsBuffer = false;
  grpc::SerializationTraits<sharing::StreamResponse>::Serialize(message, &bytes, &ownsBuffer);
  return bytes;
}

}  // namespace quorvel
