# Third-party libraries. scripts/install-deps installs every one of them.

# The core library uses the non-GUI part of wxWidgets only (zip streams, XML, regex).
find_package(wxWidgets 3.2 REQUIRED COMPONENTS base xml)
add_library(talvora_wxbase INTERFACE)
target_include_directories(talvora_wxbase SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(talvora_wxbase INTERFACE ${wxWidgets_DEFINITIONS} wxUSE_GUI=0)
target_compile_options(talvora_wxbase INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(talvora_wxbase INTERFACE ${wxWidgets_LIBRARIES})

find_package(OpenSSL 3.0 REQUIRED)
find_package(CURL REQUIRED)
find_package(Threads REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Reading the exported symbols of a plug-in file without loading it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBELF REQUIRED IMPORTED_TARGET libelf)
