# quorvel_proto_library(<target> PROTOS a.proto ... [GRPC])
# Compiles .proto files from proto/ into a static library; headers are included
# by file name ("document.pb.h"). With GRPC, the service stubs are generated too.
find_program(QUORVEL_PROTOC protoc REQUIRED)
find_program(QUORVEL_GRPC_CPP_PLUGIN grpc_cpp_plugin REQUIRED)

function(quorvel_proto_library target)
  cmake_parse_arguments(ARG "GRPC" "" "PROTOS;DEPS" ${ARGN})
  set(_out ${CMAKE_BINARY_DIR}/generated/proto)
  file(MAKE_DIRECTORY ${_out})
  set(_srcs "")
  foreach(_proto IN LISTS ARG_PROTOS)
    get_filename_component(_abs ${_proto} ABSOLUTE)
    get_filename_component(_dir ${_abs} DIRECTORY)
    get_filename_component(_we ${_abs} NAME_WE)
    set(_gen ${_out}/${_we}.pb.cc ${_out}/${_we}.pb.h)
    set(_cmd ${QUORVEL_PROTOC} --proto_path=${CMAKE_SOURCE_DIR}/proto --proto_path=${_dir} --cpp_out=${_out})
    if(ARG_GRPC)
      list(APPEND _gen ${_out}/${_we}.grpc.pb.cc ${_out}/${_we}.grpc.pb.h)
      list(APPEND _cmd --grpc_out=${_out} --plugin=protoc-gen-grpc=${QUORVEL_GRPC_CPP_PLUGIN})
    endif()
    add_custom_command(OUTPUT ${_gen}
      COMMAND ${_cmd} ${_abs}
      DEPENDS ${_abs} ${QUORVEL_PROTOC}
      COMMENT "Generating code for ${_proto}"
      VERBATIM)
    list(APPEND _srcs ${_gen})
  endforeach()
  add_library(${target} STATIC ${_srcs})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  target_include_directories(${target} SYSTEM PUBLIC ${_out})
  target_link_libraries(${target} PUBLIC protobuf::libprotobuf ${ARG_DEPS})
  if(ARG_GRPC)
    target_link_libraries(${target} PUBLIC gRPC::grpc++)
  endif()
  target_compile_options(${target} PRIVATE -w)
endfunction()
