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
