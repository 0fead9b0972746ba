quorvel_proto_library(quorvel_speech_proto PROTOS ${CMAKE_CURRENT_LIST_DIR}/speech_input.proto GRPC)
