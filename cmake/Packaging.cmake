# What `cmake --install` and `cpack -G DEB` ship beside the programs: a manual page
# per program, the suite page kestoline(7), bash completion, the copyright file,
# the changelog and the package's lintian overrides.
include(GNUInstallDirs)

# The installed programs lose their .comment sections (the compilers' names and
# versions), as Debian's own packaging strips them.
if(CMAKE_OBJCOPY)
  foreach(p ${KESTO_PROGRAMS})
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${p}\" COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
endif()

# The suite page's list of programs and its SEE ALSO, and the package
# description, come from every program's NAME line ("name \- what it does").
set(KESTO_PAGE_PROGRAMS "")
set(KESTO_PAGE_SEE_ALSO "")
set(kesto_described "")
# A page that is missing, or has no such line, is left out here and fails the
# man_pages test.
foreach(p ${KESTO_PROGRAMS})
  set(name_line "")
  if(EXISTS ${PROJECT_SOURCE_DIR}/${p}/${p}.1)
    file(STRINGS ${PROJECT_SOURCE_DIR}/${p}/${p}.1 name_line REGEX "^${p} \\\\- ")
  endif()
  if(NOT name_line)
    continue()
  endif()
  string(REGEX REPLACE "^${p} \\\\- " "" what "${name_line}")
  string(APPEND KESTO_PAGE_PROGRAMS ".TP\n.BR ${p} (1)\n${what}\n")
  string(APPEND KESTO_PAGE_SEE_ALSO ".BR ${p} (1),\n")
  list(APPEND kesto_described "${p} (${what})")
endforeach()
string(REGEX REPLACE "\n$" "" KESTO_PAGE_PROGRAMS "${KESTO_PAGE_PROGRAMS}")
string(REGEX REPLACE "\n$" "" KESTO_PAGE_SEE_ALSO "${KESTO_PAGE_SEE_ALSO}")
list(JOIN kesto_described ", " kesto_described)
configure_file(${PROJECT_SOURCE_DIR}/doc/kestoline.7.in ${PROJECT_BINARY_DIR}/doc/kestoline.7 @ONLY)

# Pages are installed gzip-compressed (without a time stamp, so builds repeat).
set(kesto_man_gz "")
set(kesto_man_pages "")
foreach(p ${KESTO_PROGRAMS})
  if(EXISTS ${PROJECT_SOURCE_DIR}/${p}/${p}.1)
    list(APPEND kesto_man_pages ${PROJECT_SOURCE_DIR}/${p}/${p}.1)
  endif()
endforeach()
list(APPEND kesto_man_pages ${PROJECT_BINARY_DIR}/doc/kestoline.7)
foreach(page ${kesto_man_pages})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${name})
  set(gz ${PROJECT_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9nc ${page} > ${gz}
    DEPENDS ${page} VERBATIM)
  list(APPEND kesto_man_gz ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${kesto_man_gz})

foreach(p ${KESTO_PROGRAMS})
  install(FILES ${KESTO_COMPLETION}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${p})
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/doc/changelog.Debian.in ${PROJECT_BINARY_DIR}/doc/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/changelog.Debian.gz
  COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/doc/changelog.Debian > ${PROJECT_BINARY_DIR}/doc/changelog.Debian.gz
  DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog.Debian VERBATIM)
add_custom_target(changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog.Debian.gz)
install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright ${PROJECT_BINARY_DIR}/doc/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestoline-tools)
install(FILES ${PROJECT_SOURCE_DIR}/doc/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kestoline-tools)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestoline-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kestoline Tools developers")
set(CPACK_PACKAGE_CONTACT "Kestoline Tools developers <kestoline-tools@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "filters for tab-delimited text databases")
# Wrapped at 76 columns, as Debian wants a description's lines.
set(kesto_text "Small command-line filters for files of one record a line, fields split by TAB, with an optional title line of field names, each doing one job: ${kesto_described}.")
# (without double quotes, which the list below would not keep)
string(REPLACE "\"" "" kesto_text "${kesto_text}")
string(REPLACE ";" "," kesto_text "${kesto_text}")
string(REPLACE " " ";" kesto_words "${kesto_text}")
set(CPACK_PACKAGE_DESCRIPTION "")
set(kesto_line "")
foreach(word ${kesto_words})
  string(LENGTH "${kesto_line} ${word}" kesto_length)
  if(kesto_line STREQUAL "")
    set(kesto_line "${word}")
  elseif(kesto_length GREATER 76)
    string(APPEND CPACK_PACKAGE_DESCRIPTION "${kesto_line}\n")
    set(kesto_line "${word}")
  else()
    string(APPEND kesto_line " ${word}")
  endif()
endforeach()
string(APPEND CPACK_PACKAGE_DESCRIPTION "${kesto_line}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps knows only this machine's libraries: the C library version
  # comes from the programs' own symbol versions when cpack runs.
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KESTO_DEB_ARCH})
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_KESTO_OBJDUMP ${CMAKE_OBJDUMP})
  set(CPACK_KESTO_PROGRAM_FILES "")
  foreach(p ${KESTO_PROGRAMS})
    list(APPEND CPACK_KESTO_PROGRAM_FILES ${PROJECT_BINARY_DIR}/${p}/${p})
  endforeach()
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CrossDepends.cmake)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
