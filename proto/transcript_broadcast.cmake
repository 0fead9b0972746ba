# Transcript sharing between machines: messages and the gRPC service.
quorvel_proto_library(quorvel_transcript_broadcast_proto
  PROTOS ${CMAKE_CURRENT_LIST_DIR}/transcript_broadcast.proto GRPC)
