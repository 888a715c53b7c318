# Assembles the resource bundle "Velto_Velto.bundle" into the binary directory from the pinned registry
# packages under resources/node_modules (installed by `npm ci` in resources/) and our own brand SVGs.
set(VELTO_BUNDLE_DIR ${VELTO_BIN_DIR}/Velto_Velto.bundle)
set(VELTO_NODE_MODULES ${CMAKE_SOURCE_DIR}/resources/node_modules)
set(VELTO_BUNDLE_STAMP ${CMAKE_BINARY_DIR}/velto_bundle.stamp)
find_program(VELTO_FC_CACHE fc-cache)
file(GLOB VELTO_BRAND_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/brand/*.svg)

add_custom_command(
  OUTPUT ${VELTO_BUNDLE_STAMP}
  COMMAND ${CMAKE_COMMAND}
    -DNODE_MODULES=${VELTO_NODE_MODULES}
    -DBRAND_DIR=${CMAKE_SOURCE_DIR}/resources/brand
    -DBUNDLE_DIR=${VELTO_BUNDLE_DIR}
    -DSTAMP=${VELTO_BUNDLE_STAMP}
    -DFC_CACHE=${VELTO_FC_CACHE}
    -P ${CMAKE_SOURCE_DIR}/cmake/AssembleBundle.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/AssembleBundle.cmake ${CMAKE_SOURCE_DIR}/cmake/FontCache.cmake
          ${CMAKE_SOURCE_DIR}/resources/package-lock.json
          ${VELTO_BRAND_FILES}
  COMMENT "Assembling Velto_Velto.bundle"
  VERBATIM)
add_custom_target(velto_bundle ALL DEPENDS ${VELTO_BUNDLE_STAMP})
