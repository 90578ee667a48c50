# Run by `cmake --install`: the files that name the prefix they are
# installed under. CMAKE_INSTALL_PREFIX is the install-time prefix here, and
# file(INSTALL) adds DESTDIR and lists each file in the install manifest.

# Orvane_lib.pc with absolute paths. A host built against a prefix the
# dynamic loader does not search also gets the library folder as its RUNPATH.
function(orvane_install_pkgconfig work version libdir includedir)
  set(prefix "${CMAKE_INSTALL_PREFIX}")
  set(rpath "")
  if(NOT prefix MATCHES "^/usr/?$" AND NOT prefix MATCHES "^/usr/local/?$")
    set(rpath " -Wl,-rpath,\${libdir}")
  endif()
  file(WRITE "${work}/Orvane_lib.pc"
"prefix=${prefix}
libdir=\${prefix}/${libdir}
includedir=\${prefix}/${includedir}

Name: Orvane_lib
Description: XML translation, projection, decryption and XPath reads for host applications
Version: ${version}
Libs: -L\${libdir}${rpath} -lOrvane_lib
Cflags: -I\${includedir}
")
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${libdir}/pkgconfig" TYPE FILE FILES "${work}/Orvane_lib.pc")
endfunction()

# The Python package, in the folder Debian's python3 reads for the prefix
# (/usr/lib/python3/dist-packages for /usr, lib/python3.X/dist-packages for
# the others, as /usr/local has it), with the installation folder it loads by
# default.
function(orvane_install_python work package python3 folder version)
  if(NOT python3)
    message(STATUS "Skipping the Python package: no /usr/bin/python3")
    return()
  endif()
  if(CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$")
    set(site lib/python3/dist-packages)
  else()
    execute_process(COMMAND "${python3}" -c "import sys; print('%d.%d' % sys.version_info[:2])"
                    OUTPUT_VARIABLE python_version OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(site lib/python${python_version}/dist-packages)
  endif()
  set(destination "${CMAKE_INSTALL_PREFIX}/${site}/orvane")
  file(GLOB sources "${package}/*.py")
  list(FILTER sources EXCLUDE REGEX "/_installed\\.py$")
  file(INSTALL DESTINATION "${destination}" TYPE FILE FILES ${sources})
  file(WRITE "${work}/_installed.py"
"# Written at installation: the installation folder orvane.Library() loads.
FOLDER = \"${CMAKE_INSTALL_PREFIX}/${folder}\"
VERSION = \"${version}\"
")
  file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${work}/_installed.py")
endfunction()
