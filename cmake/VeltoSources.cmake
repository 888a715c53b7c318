# Collects the sources and headers of the given directories and their subdirectories (re-globbed at build
# time, so a new file only needs to be created).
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
