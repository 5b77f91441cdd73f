# SPDX-License-Identifier: Apache-2.0
# A Debian package of everything installed: varnoka-cli and, where the dialog
# is built, the dialog with its banner, help, icon, menu entry and the .ncr
# file type.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Varnoka maintainers <maintainers@varnoka.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Encrypts any file with a picture as the key")
if(TARGET varnoka)
  set(CPACK_PACKAGE_NAME varnoka)
  set(CPACK_PACKAGE_DESCRIPTION
      "Varnoka derives a key from a picture and encrypts files into .ncr containers that\nonly the same picture opens. It has a desktop dialog (varnoka) and a command line\n(varnoka-cli).")
  # The dialogs are laid out in the metrics of these faces.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
  # Their triggers register the .ncr type and the menu entry's types when the
  # package is installed.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils")
else()
  set(CPACK_PACKAGE_NAME varnoka-cli)
  set(CPACK_PACKAGE_DESCRIPTION
      "Varnoka derives a key from a picture and encrypts files into .ncr containers that\nonly the same picture opens. This package has its command line (varnoka-cli).")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# dpkg would name this machine's architecture; a cross build's toolchain file
# names the target's.
if(VARNOKA_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VARNOKA_DEBIAN_ARCHITECTURE})
endif()
include(CPack)
