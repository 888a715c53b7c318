# Read by CTest when it loads the tests (a TEST_INCLUDE_FILES script, see tests/CMakeLists.txt):
# registers one CTest entry for each test function and data row of a Qt Test executable, as its
# -datatags option lists them. Each entry runs its row alone (the "function:tag" argument), so that
# `ctest -j` runs the rows side by side and a failing row fails its own entry.
#
# Set by the including script: VELTO_ROWS_NAME (the test's name), VELTO_ROWS_EXECUTABLE,
# VELTO_ROWS_ISOLATE (tests/isolate.sh), VELTO_ROWS_LABELS, VELTO_ROWS_TIMEOUT.

# An entry that fails with `reason`, in place of rows that could not be listed.
macro(velto_rows_unlisted reason)
  add_test("${VELTO_ROWS_NAME}" /bin/sh -c "echo \"$1\" >&2; exit 1" sh "${reason}")
  set_tests_properties("${VELTO_ROWS_NAME}" PROPERTIES LABELS "${VELTO_ROWS_LABELS}")
endmacro()

if(NOT EXISTS "${VELTO_ROWS_EXECUTABLE}")
  velto_rows_unlisted("${VELTO_ROWS_EXECUTABLE} is not built")
  return()
endif()

execute_process(
  COMMAND "${VELTO_ROWS_ISOLATE}" "${VELTO_ROWS_EXECUTABLE}" -datatags
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  velto_rows_unlisted("${VELTO_ROWS_EXECUTABLE} -datatags failed (${result}): ${errors}")
  return()
endif()

# Lines of "Class function" or "Class function tag"; a tag may hold spaces and semicolons, so the
# listing is cut at line ends by hand rather than turned into a CMake list.
set(rows 0)
while(NOT listing STREQUAL "")
  string(FIND "${listing}" "\n" end)
  if(end EQUAL -1)
    set(line "${listing}")
    set(listing "")
  else()
    string(SUBSTRING "${listing}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${listing}" ${next} -1 listing)
  endif()
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^[^ ]+ ([^ ]+)( (.*))?$")
    velto_rows_unlisted("unexpected -datatags line: ${line}")
    return()
  endif()
  set(function "${CMAKE_MATCH_1}")
  set(tag "${CMAKE_MATCH_3}")
  if(tag MATCHES " __global__ ")
    velto_rows_unlisted("global data rows are not run one by one: ${line}")
    return()
  endif()
  if(tag STREQUAL "")
    set(selector "${function}")
  else()
    set(selector "${function}:${tag}")
  endif()
  set(entry "${VELTO_ROWS_NAME}:${function}(${tag})")
  add_test("${entry}" "${VELTO_ROWS_ISOLATE}" "${VELTO_ROWS_EXECUTABLE}" "${selector}")
  set_tests_properties("${entry}" PROPERTIES LABELS "${VELTO_ROWS_LABELS}" TIMEOUT "${VELTO_ROWS_TIMEOUT}")
  math(EXPR rows "${rows} + 1")
endwhile()

if(rows EQUAL 0)
  velto_rows_unlisted("${VELTO_ROWS_EXECUTABLE} -datatags listed no test functions")
endif()
