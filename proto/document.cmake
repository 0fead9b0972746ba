# The persisted document and everything it holds (configurations, transcripts, automations).
quorvel_proto_library(quorvel_document_proto PROTOS ${CMAKE_CURRENT_LIST_DIR}/document.proto)
