# The Debian package, built by CPack from the build tree:
#   cmake --build build && (cd build && cpack)
# gives build/gifbbs_<version>_<arch>.deb with the three programs, their
# manual pages, the README, the change log and the copyright file. Its
# dependencies come from the shared libraries the programs link
# (dpkg-shlibdeps), so they follow the build machine's ncursesw and C++
# runtime.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gifbbs)
set(CPACK_PACKAGE_VENDOR "The Vexlo, Pradel and Sylvane authors")
set(CPACK_PACKAGE_CONTACT "The gifbbs maintainers <maintainers@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The extended description; CPack puts the summary in front of it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Three text-mode console programs for the operator of a bulletin board that
takes GIF pictures from its callers:
 - vexlo tests an uploaded GIF block by block, cuts junk after its end and
   brands it in place with a comment naming the board and a description;
   it can keep a log of the pictures it brands;
 - pradel asks a fixed set of questions and writes NORVATH.CFG, the
   configuration file of the upload tester;
 - sylvane converts the tester's log into a log without repeated pictures,
   a CRC tree file and a duplicates file.
They draw a 25 x 80 screen on a terminal and run headless in scripts.")
include(CPack)
