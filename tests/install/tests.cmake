# The tests of what an integrator gets: the header in every language mode,
# make install / uninstall of the standard layout (with the installed
# command, C hosts built with pkg-config and find_package, and the Python
# package), and the Python package's own unittest suite.
set(_install_tests ${CMAKE_CURRENT_LIST_DIR})

add_test(NAME Install.HeaderCompilesInEveryLanguageMode
  COMMAND ${_install_tests}/header_modes_test.sh ${CMAKE_C_COMPILER} ${CMAKE_CXX_COMPILER}
          ${PROJECT_SOURCE_DIR}/include)

add_test(NAME Install.StandardLayoutInstallsAndUninstallsCleanly
  COMMAND ${_install_tests}/install_layout_test.sh ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}
          "${ORVANE_PYTHON3}" $<IF:$<BOOL:${ORVANE_SANITIZE}>,ON,OFF>)
# cmake --install writes the build's install_manifest.txt.
set_tests_properties(Install.StandardLayoutInstallsAndUninstallsCleanly PROPERTIES
  RESOURCE_LOCK orvane_install_manifest TIMEOUT 300)

if(NOT ORVANE_PYTHON3)
  message(WARNING "No /usr/bin/python3: the Python package is not tested")
else()
  set(_python_environment ORVANE_STAGE_DIR=${ORVANE_STAGE_DIR} PYTHONDONTWRITEBYTECODE=1)
  if(ORVANE_SANITIZE)
    # python3 itself is not instrumented: the sanitizers' runtime goes first,
    # and the interpreter's own allocations are not counted as leaks.
    execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=libasan.so OUTPUT_VARIABLE _asan
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND _python_environment LD_PRELOAD=${_asan} ASAN_OPTIONS=detect_leaks=0)
  endif()
  add_test(NAME Python.Unittest
    COMMAND ${ORVANE_PYTHON3} -m unittest discover -s ${PROJECT_SOURCE_DIR}/python/tests
            -t ${PROJECT_SOURCE_DIR}/python/tests)
  set_tests_properties(Python.Unittest PROPERTIES ENVIRONMENT "${_python_environment}" TIMEOUT 300)
endif()

# They run interpreters (bash, python3) whose own allocations memcheck would
# count: make test-valgrind leaves them out by this label.
set_tests_properties(Install.HeaderCompilesInEveryLanguageMode Install.StandardLayoutInstallsAndUninstallsCleanly
  PROPERTIES LABELS interpreted)
if(ORVANE_PYTHON3)
  set_tests_properties(Python.Unittest PROPERTIES LABELS interpreted)
endif()
