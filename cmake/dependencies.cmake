# Third-party libraries. scripts/install-deps installs every one of them.

# The core library uses the non-GUI part of wxWidgets only (zip streams, XML, regex).
find_package(wxWidgets 3.2 REQUIRED COMPONENTS base xml)
add_library(talvora_wxbase INTERFACE)
target_include_directories(talvora_wxbase SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(talvora_wxbase INTERFACE ${wxWidgets_DEFINITIONS} wxUSE_GUI=0)
target_compile_options(talvora_wxbase INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(talvora_wxbase INTERFACE ${wxWidgets_LIBRARIES})

# The GUI layer and the windowed programs: wxWidgets' GUI part on GTK 3, and GTK itself
# for what wxWidgets does not reach (the names assistive technologies read); its IPC classes
# (net) carry a later start's files to the running program.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS net core base)
add_library(talvora_wxgui INTERFACE)
target_include_directories(talvora_wxgui SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(talvora_wxgui INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(talvora_wxgui INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(talvora_wxgui INTERFACE ${wxWidgets_LIBRARIES})
find_package(PkgConfig REQUIRED)
pkg_check_modules(GTK3 REQUIRED gtk+-3.0)
add_library(talvora_gtk INTERFACE)
target_include_directories(talvora_gtk SYSTEM INTERFACE ${GTK3_INCLUDE_DIRS})
target_compile_options(talvora_gtk INTERFACE ${GTK3_CFLAGS_OTHER})
target_link_libraries(talvora_gtk INTERFACE ${GTK3_LINK_LIBRARIES})

find_package(OpenSSL 3.0 REQUIRED)
find_package(CURL REQUIRED)
# libcurl's headers without the library: the core library opens libcurl when it first needs
# it (talvora/data/http/curl_on_demand.cpp).
add_library(talvora_curl_headers INTERFACE)
target_include_directories(talvora_curl_headers INTERFACE
  $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
find_package(Threads REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Reading the exported symbols of a plug-in file without loading it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBELF REQUIRED IMPORTED_TARGET libelf)

# Keys on smart cards and tokens: the PKCS#11 modules p11-kit is configured with.
pkg_check_modules(P11_KIT REQUIRED IMPORTED_TARGET p11-kit-1)
