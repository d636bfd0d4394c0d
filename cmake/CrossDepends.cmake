# Run by cpack in a cross build: the package depends on the C library from the
# newest GLIBC_ symbol version the programs use, as dpkg-shlibdeps would find.
set(kesto_newest "2.2.5")
foreach(file ${CPACK_KESTO_PROGRAM_FILES})
  execute_process(COMMAND ${CPACK_KESTO_OBJDUMP} -T ${file} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9]+(\\.[0-9]+)?" versions "${symbols}")
  foreach(v ${versions})
    string(REPLACE "GLIBC_" "" v ${v})
    if(v VERSION_GREATER kesto_newest)
      set(kesto_newest ${v})
    endif()
  endforeach()
endforeach()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${kesto_newest})")
