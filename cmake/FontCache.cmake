# Describes the fonts of FONTS_DIR in a fontconfig cache file written into CACHE_DIR, so that the
# app adds them to fontconfig from the cache instead of reading each font file (BundledFonts).
# FC_CACHE is the fc-cache program, run with a configuration of that cache directory alone. The
# cache is keyed by the fonts directory's path and modification time, so it is written after every
# font is in place, in the place the app will read them from.
# Used by AssembleBundle.cmake, by the install rules and by the tests (cmake -P or include()).
foreach(var FC_CACHE FONTS_DIR CACHE_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "FontCache: ${var} not set")
  endif()
endforeach()

if(NOT FC_CACHE)
  message(WARNING "fc-cache not found: the fonts of ${FONTS_DIR} get no fontconfig cache (install the \"fontconfig\" package)")
  return()
endif()

# The app compares the directory's real path with the one recorded.
file(REAL_PATH "${FONTS_DIR}" FONTS_DIR)
file(MAKE_DIRECTORY "${CACHE_DIR}")
file(GLOB _fc_old "${CACHE_DIR}/*.cache-*")
if(_fc_old)
  file(REMOVE ${_fc_old})
endif()
set(_fc_config "${CACHE_DIR}/fonts.conf")
file(WRITE "${_fc_config}" "<?xml version=\"1.0\"?>
<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">
<fontconfig>
  <cachedir>${CACHE_DIR}</cachedir>
</fontconfig>
")

# The cache records the directory's modification time as the app will read it.
set(_fc_epoch "$ENV{SOURCE_DATE_EPOCH}")
unset(ENV{SOURCE_DATE_EPOCH})
set(ENV{FONTCONFIG_FILE} "${_fc_config}")
execute_process(COMMAND "${FC_CACHE}" --force "${FONTS_DIR}"
  RESULT_VARIABLE _fc_result OUTPUT_VARIABLE _fc_output ERROR_VARIABLE _fc_output)
unset(ENV{FONTCONFIG_FILE})
if(NOT _fc_epoch STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${_fc_epoch}")
endif()
file(REMOVE "${_fc_config}")

file(GLOB _fc_written "${CACHE_DIR}/*.cache-*")
if(NOT _fc_result EQUAL 0 OR NOT _fc_written)
  message(WARNING "fc-cache wrote no cache for ${FONTS_DIR} (${_fc_result}): ${_fc_output}")
endif()
