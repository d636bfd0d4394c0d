// Only the source of the tests' precompiled header (see CMakeLists.txt).
