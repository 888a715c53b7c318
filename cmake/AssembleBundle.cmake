# cmake -P script: copies fonts, Lucide glyphs, brand images and licences into the bundle directory,
# then describes the fonts in a fontconfig cache (FontCache.cmake; FC_CACHE is fc-cache, or empty).
foreach(var NODE_MODULES BRAND_DIR BUNDLE_DIR STAMP FC_CACHE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "AssembleBundle: ${var} not set")
  endif()
endforeach()

set(fonts ${NODE_MODULES}/@expo-google-fonts)
set(lucide ${NODE_MODULES}/lucide-static)
if(NOT EXISTS ${lucide}/icons OR NOT EXISTS ${fonts}/noto-sans-sc)
  message(FATAL_ERROR "Resource packages missing under ${NODE_MODULES}: run `npm ci` in resources/ (make deps does).")
endif()

file(REMOVE_RECURSE ${BUNDLE_DIR})
file(MAKE_DIRECTORY ${BUNDLE_DIR} ${BUNDLE_DIR}/fonts ${BUNDLE_DIR}/licenses)

function(copy_as src dst)
  if(NOT EXISTS ${src})
    message(FATAL_ERROR "AssembleBundle: missing ${src}")
  endif()
  file(COPY_FILE ${src} ${dst} ONLY_IF_DIFFERENT)
endfunction()

# Fonts, in fonts/: Noto Sans SC as four static faces, Instrument Sans Medium, IBM Plex Mono Regular.
foreach(face Regular Medium SemiBold Bold)
  if(face STREQUAL "Regular")
    set(dir 400Regular)
  elseif(face STREQUAL "Medium")
    set(dir 500Medium)
  elseif(face STREQUAL "SemiBold")
    set(dir 600SemiBold)
  else()
    set(dir 700Bold)
  endif()
  copy_as(${fonts}/noto-sans-sc/${dir}/NotoSansSC_${dir}.ttf ${BUNDLE_DIR}/fonts/NotoSansSC-${face}.ttf)
endforeach()
copy_as(${fonts}/instrument-sans/500Medium/InstrumentSans_500Medium.ttf ${BUNDLE_DIR}/fonts/InstrumentSans.ttf)
copy_as(${fonts}/ibm-plex-mono/400Regular/IBMPlexMono_400Regular.ttf ${BUNDLE_DIR}/fonts/IBMPlexMono-Regular.ttf)
foreach(pkg noto-sans-sc instrument-sans ibm-plex-mono)
  copy_as(${fonts}/${pkg}/LICENSE ${BUNDLE_DIR}/licenses/${pkg}-LICENSE)
  copy_as(${fonts}/${pkg}/LICENSE_FONT ${BUNDLE_DIR}/licenses/${pkg}-LICENSE_FONT)
endforeach()

# Lucide: every glyph as lucide-<stem>.svg.
file(GLOB icons ${lucide}/icons/*.svg)
foreach(icon IN LISTS icons)
  get_filename_component(stem ${icon} NAME_WE)
  file(COPY_FILE ${icon} ${BUNDLE_DIR}/lucide-${stem}.svg)
endforeach()
# "collapse" has no glyph of that name in Lucide.
copy_as(${lucide}/icons/fold-horizontal.svg ${BUNDLE_DIR}/lucide-collapse.svg)
copy_as(${lucide}/LICENSE ${BUNDLE_DIR}/licenses/lucide-LICENSE)

# Our own brand artwork.
foreach(name bird lockup brand-photo)
  copy_as(${BRAND_DIR}/${name}.svg ${BUNDLE_DIR}/${name}.svg)
endforeach()

# Their fontconfig cache, in fontconfig/, once every font is in place.
set(FONTS_DIR ${BUNDLE_DIR}/fonts)
set(CACHE_DIR ${BUNDLE_DIR}/fontconfig)
include(${CMAKE_CURRENT_LIST_DIR}/FontCache.cmake)

file(TOUCH ${STAMP})
