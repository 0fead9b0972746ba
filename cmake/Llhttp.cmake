# llhttp is compiled from the C sources Debian's node-llhttp package installs;
# nothing of it lives in this repository.
set(LLHTTP_SOURCE_DIR /usr/share/llhttp CACHE PATH "Directory with llhttp's C sources")
set(LLHTTP_INCLUDE_DIR /usr/share/include/llhttp CACHE PATH "Directory with llhttp.h")
foreach(_f llhttp.c api.c http.c)
  if(NOT EXISTS "${LLHTTP_SOURCE_DIR}/${_f}")
    message(FATAL_ERROR "llhttp source ${LLHTTP_SOURCE_DIR}/${_f} is missing: install the Debian package 'node-llhttp' (scripts/install-deps.sh does).")
  endif()
endforeach()
if(NOT EXISTS "${LLHTTP_INCLUDE_DIR}/llhttp.h")
  message(FATAL_ERROR "llhttp.h is missing from ${LLHTTP_INCLUDE_DIR}: install the Debian package 'node-llhttp' (scripts/install-deps.sh does).")
endif()
add_library(llhttp STATIC
  ${LLHTTP_SOURCE_DIR}/llhttp.c ${LLHTTP_SOURCE_DIR}/api.c ${LLHTTP_SOURCE_DIR}/http.c)
target_include_directories(llhttp SYSTEM PUBLIC ${LLHTTP_INCLUDE_DIR})
set_target_properties(llhttp PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE ON UNITY_BUILD OFF)
target_compile_options(llhttp PRIVATE -w)
