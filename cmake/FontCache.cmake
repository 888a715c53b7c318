# Describes the fonts of FONTS_DIR in a fontconfig cache file written into CACHE_DIR, so that the
# app adds them to fontconfig from the cache instead of reading each font file (BundledFonts).
# FC_CACHE is the fc-cache program, run with a configuration of that cache directory alone. The
# cache is keyed by the fonts directory's path and modification time, so it is written after every
# font is in place, for the path the app will see: SYSROOT (DESTDIR when staging an install) is the
# prefix of both directories on this machine that the app will not see.
# Used by AssembleBundle.cmake, by the install rules and by the tests (cmake -P or include()).
foreach(var FC_CACHE FONTS_DIR CACHE_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "FontCache: ${var} not set")
  endif()
endforeach()
if(NOT DEFINED SYSROOT)
  set(SYSROOT "")
endif()

if(NOT FC_CACHE)
  message(WARNING "fc-cache not found: the fonts of ${FONTS_DIR} get no fontconfig cache (install the \"fontconfig\" package)")
  return()
endif()

# The app compares the directory's real path with the one recorded.
if(NOT SYSROOT AND EXISTS "${FONTS_DIR}")
  file(REAL_PATH "${FONTS_DIR}" FONTS_DIR)
endif()
set(_fc_cache_dir "${SYSROOT}${CACHE_DIR}")
file(MAKE_DIRECTORY "${_fc_cache_dir}")
file(GLOB _fc_old "${_fc_cache_dir}/*.cache-*")
if(_fc_old)
  file(REMOVE ${_fc_old})
endif()
set(_fc_config "${_fc_cache_dir}/fonts.conf")
file(WRITE "${_fc_config}" "<?xml version=\"1.0\"?>
<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">
<fontconfig>
  <cachedir>${CACHE_DIR}</cachedir>
</fontconfig>
")

set(_fc_arguments --force)
if(SYSROOT)
  list(APPEND _fc_arguments "--sysroot=${SYSROOT}")
endif()
# The cache records the directory's modification time as the app will read it.
set(_fc_epoch "$ENV{SOURCE_DATE_EPOCH}")
unset(ENV{SOURCE_DATE_EPOCH})
set(ENV{FONTCONFIG_FILE} "${_fc_config}")
execute_process(COMMAND "${FC_CACHE}" ${_fc_arguments} "${FONTS_DIR}"
  RESULT_VARIABLE _fc_result OUTPUT_VARIABLE _fc_output ERROR_VARIABLE _fc_output)
unset(ENV{FONTCONFIG_FILE})
if(NOT _fc_epoch STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${_fc_epoch}")
endif()
file(REMOVE "${_fc_config}")

file(GLOB _fc_written "${_fc_cache_dir}/*.cache-*")
if(NOT _fc_result EQUAL 0 OR NOT _fc_written)
  message(WARNING "fc-cache wrote no cache for ${FONTS_DIR} (${_fc_result}): ${_fc_output}")
endif()
