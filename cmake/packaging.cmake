# SPDX-License-Identifier: Apache-2.0
# The package to install comes from debian/ (dpkg-buildpackage), which
# hardens, strips, documents and checks it as Debian does. This quick package
# of a cross tree remains for scripts/test.sh, which checks that the arm64
# varnoka-cli installs and runs; it is not one to distribute.
if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Varnoka maintainers <maintainers@varnoka.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encrypt any file with a picture as the key")
set(CPACK_PACKAGE_NAME varnoka-cli)
set(CPACK_PACKAGE_DESCRIPTION
    "Varnoka derives a key from a picture and encrypts files into .ncr containers\nthat only the same picture opens. This package has its command line.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# dpkg would name this machine's architecture; the toolchain file names the
# target's.
if(VARNOKA_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VARNOKA_DEBIAN_ARCHITECTURE})
endif()
include(CPack)
