# SPDX-License-Identifier: Apache-2.0
# The web edition from a native tree: scripts/build_web.sh builds it with
# emscripten in a tree of its own under this one (with the picture libraries
# it compiles once and keeps there), and varnoka.html is installed with the
# programs.
set(VARNOKA_WEB_DIR ${PROJECT_BINARY_DIR}/web)
add_custom_target(varnoka_web ALL
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/build_web.sh ${VARNOKA_WEB_DIR}
  BYPRODUCTS ${VARNOKA_WEB_DIR}/varnoka.html
  USES_TERMINAL
  VERBATIM)
install(FILES ${VARNOKA_WEB_DIR}/varnoka.html DESTINATION ${CMAKE_INSTALL_DATADIR}/varnoka)
