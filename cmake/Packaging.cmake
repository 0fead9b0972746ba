# A Debian package of what `cmake --install` puts under /usr: `make package` or
# `cpack --config <build>/CPackConfig.cmake`, giving quorvel_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR Quorvel)
set(CPACK_PACKAGE_CONTACT "Quorvel <support@quorvel.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Live transcripts of many audio channels")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvel turns live speech on many audio feeds into readable text, with keyword\n"
    "highlights and unread marks. Channels are transcribed on this machine, shared\n"
    "with other machines on the local network, and driven by OSC, MIDI, a local\n"
    "HTTP/WebSocket API and automations.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# Staged through DESTDIR, so the install step leaves the desktop's caches to dpkg's triggers
# instead of writing them into the package.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://quorvel.com)
# The libraries the programs link, with their versions, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Read at run time, never linked: the US English speech model, without which nothing is
# transcribed.
set(CPACK_DEBIAN_PACKAGE_DEPENDS pocketsphinx-en-us)
# A sound server to listen through, and the daemon that announces and finds shared channels.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, avahi-daemon")
# Translation of finished entries runs the apertium program.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS apertium)
# Directories 0755 and files 0644 whatever the builder's umask.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)

# Read-only relocations, and every symbol bound at start rather than at its first call. A
# bench that times a program's first use links the same way, so it pays what users pay.
function(quorvel_link_as_shipped target)
  target_link_options(${target} PRIVATE LINKER:-z,relro LINKER:-z,now)
endfunction()

# A program the package ships, installed into `destination`: linked with read-only relocations
# and every symbol bound at start, and, in a stripped install (the package), without the
# compiler's notes that strip leaves behind.
function(quorvel_install_program target destination)
  quorvel_link_as_shipped(${target})
  install(TARGETS ${target} RUNTIME DESTINATION ${destination})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()
  ")
endfunction()

# The package's documentation: its copyright, its changelog and the command's manual page,
# the last two compressed as Debian expects (gzip -9n: no name or time stamp in them). The
# version is native (no Debian revision), so the changelog is changelog.gz.
set(_quorvel_doc_sources ${CMAKE_SOURCE_DIR}/packaging)
set(_quorvel_doc_build ${CMAKE_BINARY_DIR}/packaging)
configure_file(${_quorvel_doc_sources}/quorvel.1 ${_quorvel_doc_build}/quorvel.1 @ONLY)
configure_file(${_quorvel_doc_sources}/changelog ${_quorvel_doc_build}/changelog COPYONLY)
add_custom_command(OUTPUT ${_quorvel_doc_build}/quorvel.1.gz ${_quorvel_doc_build}/changelog.gz
                   COMMAND gzip -9nkf ${_quorvel_doc_build}/quorvel.1 ${_quorvel_doc_build}/changelog
                   DEPENDS ${_quorvel_doc_build}/quorvel.1 ${_quorvel_doc_build}/changelog VERBATIM)
add_custom_target(quorvel_package_docs ALL DEPENDS ${_quorvel_doc_build}/quorvel.1.gz ${_quorvel_doc_build}/changelog.gz)
install(FILES ${_quorvel_doc_sources}/copyright ${_quorvel_doc_build}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvel)
install(FILES ${_quorvel_doc_build}/quorvel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# What lintian reports that is meant so, each with its reason.
install(FILES ${_quorvel_doc_sources}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME quorvel)
