# Collects the sources and headers of the given directories and their subdirectories (re-globbed at build
# time, so a new file only needs to be created). Used for the test support library only; src/ lists its files.
function(velto_glob_sources out)
  set(files)
  set(cpps)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE c CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    file(GLOB_RECURSE h CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.h)
    list(APPEND cpps ${c})
    list(APPEND files ${c} ${h})
  endforeach()
  if(NOT cpps)
    # A library needs one translation unit while its directories hold none yet.
    set(stub ${CMAKE_BINARY_DIR}/empty_${out}.cpp)
    file(WRITE ${stub} "")
    list(APPEND files ${stub})
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Automatic moc otherwise misses a header with Q_OBJECT that appears after the first build: the
# re-glob adds it to the target, but the moc step only reruns for the headers it saw before. When the
# list of files changes, its timestamp goes, so it scans again.
function(velto_moc_follows_sources target)
  string(SHA256 digest "${ARGN}")
  set(record ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.sha256)
  set(previous "")
  if(EXISTS ${record})
    file(READ ${record} previous)
  endif()
  if(NOT previous STREQUAL digest)
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    file(WRITE ${record} "${digest}")
  endif()
endfunction()
