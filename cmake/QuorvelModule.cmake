# Conventions shared by every module:
#  src/<Dir>/CMakeLists.txt:   quorvel_module(DEPS <targets...> [PCH <headers...>])
#      -> static library quorvel_<dir> (nested folders joined by "_", lower case),
#         sources = the folder's *.cpp/*.h (not subfolders that are modules of their own)
#  tests/<Dir>/CMakeLists.txt: quorvel_test(LABELS unit|integration|ui|e2e DEPS <targets...> [GUI])
#      -> executable test_<dir>, every test registered with CTest and labelled;
#         main() comes from tests/support (QCoreApplication, or QApplication with GUI).

function(quorvel_add_module_dirs root)
  file(GLOB_RECURSE _lists CONFIGURE_DEPENDS ${root}/*/CMakeLists.txt)
  list(SORT _lists)
  foreach(_l IN LISTS _lists)
    get_filename_component(_d ${_l} DIRECTORY)
    add_subdirectory(${_d})
  endforeach()
endfunction()

function(_quorvel_dir_name root out)
  file(RELATIVE_PATH _rel ${root} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" _name ${_rel})
  string(TOLOWER ${_name} _name)
  set(${out} ${_name} PARENT_SCOPE)
endfunction()

function(_quorvel_sources out)
  file(GLOB _srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

function(quorvel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

function(quorvel_module)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;PCH;SOURCES" ${ARGN})
  _quorvel_dir_name(${CMAKE_SOURCE_DIR}/src _name)
  if(ARG_NAME)
    set(_name ${ARG_NAME})
  endif()
  _quorvel_sources(_srcs)
  set(_target quorvel_${_name})
  add_library(${_target} STATIC ${_srcs} ${ARG_SOURCES})
  target_include_directories(${_target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${_target} PUBLIC ${ARG_DEPS})
  if(ARG_PCH)
    target_precompile_headers(${_target} PRIVATE ${ARG_PCH})
  endif()
  quorvel_warnings(${_target})
  set(QUORVEL_MODULE_TARGET ${_target} PARENT_SCOPE)
endfunction()

# Test code itself gains nothing from -O2 (the modules it tests keep their optimisation);
# -Og compiles about a quarter faster than -O1 and keeps stack traces readable.
function(quorvel_test_code_options target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-Og>)
endfunction()

function(quorvel_test)
  cmake_parse_arguments(ARG "GUI" "" "LABELS;DEPS;PCH;SOURCES;PROPERTIES" ${ARGN})
  _quorvel_dir_name(${CMAKE_SOURCE_DIR}/tests _name)
  _quorvel_sources(_srcs)
  set(_target test_${_name})
  add_executable(${_target} ${_srcs} ${ARG_SOURCES})
  set_target_properties(${_target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${_target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${_target} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest quorvel_testsupport)
  if(ARG_GUI)
    target_link_libraries(${_target} PRIVATE quorvel_testmain_gui)
  else()
    target_link_libraries(${_target} PRIVATE quorvel_testmain)
  endif()
  if(ARG_PCH)
    target_precompile_headers(${_target} PRIVATE ${ARG_PCH})
  endif()
  quorvel_warnings(${_target})
  quorvel_test_code_options(${_target})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  gtest_discover_tests(${_target}
    TEST_PREFIX "${_name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 ${ARG_PROPERTIES})
  set(QUORVEL_TEST_TARGET ${_target} PARENT_SCOPE)
endfunction()
