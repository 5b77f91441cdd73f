# SPDX-License-Identifier: Apache-2.0
# In the web edition's tree, built only on request: the engine as
# WebAssembly under node, without the page. scripts/wasm_node_test.sh builds
# and runs the tests; the driver measures the engine's speed
# (docs/performance.md).
set(VARNOKA_WASM_NODE_LINK_OPTIONS
  -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2147483648
  -sEXIT_RUNTIME=1)

add_executable(varnoka_wasm_engine_driver EXCLUDE_FROM_ALL
  ${PROJECT_SOURCE_DIR}/bench/wasm_engine_driver.cpp)
target_link_libraries(varnoka_wasm_engine_driver PRIVATE varnoka_engine)
target_link_options(varnoka_wasm_engine_driver PRIVATE ${VARNOKA_WASM_NODE_LINK_OPTIONS})
varnoka_strict_warnings(varnoka_wasm_engine_driver)

# The tests of the key stream and the block transform, whose kernels are
# the engine's own in WebAssembly: each compares every kernel this build has
# with the plain statement of the algorithm. GoogleTest from its sources
# (Debian's libgtest-dev ships them), with no threads.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
add_executable(varnoka_wasm_kernel_tests EXCLUDE_FROM_ALL
  ${PROJECT_SOURCE_DIR}/tests/support/test_support.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/accepted_key.cpp
  ${PROJECT_SOURCE_DIR}/tests/key/golden_key_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/key/keystream_bulk_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/key/keystream_jump_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/cipher/block_transform_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/cipher/fast_block_transform_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/cipher/permutation_test.cpp)
target_include_directories(varnoka_wasm_kernel_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(varnoka_wasm_kernel_tests PRIVATE
  VARNOKA_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
  VARNOKA_LIBRARY_DECODERS=$<BOOL:${VARNOKA_LIBRARY_DECODERS}> VARNOKA_WMF=$<BOOL:${VARNOKA_WMF}>
  VARNOKA_FINGERPRINT=$<BOOL:${VARNOKA_FINGERPRINT}>)
target_link_libraries(varnoka_wasm_kernel_tests PRIVATE varnoka_engine gtest gtest_main)
target_link_options(varnoka_wasm_kernel_tests PRIVATE ${VARNOKA_WASM_NODE_LINK_OPTIONS})
