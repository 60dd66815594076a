# Shared build settings: warnings as errors everywhere, sanitizers on request.

add_library(qor_build_flags INTERFACE)
target_compile_options(qor_build_flags INTERFACE
    -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual -Werror)
target_include_directories(qor_build_flags INTERFACE ${PROJECT_SOURCE_DIR})
# GCC 12 reports false -Wrestrict errors inside libstdc++'s string
# concatenation at -O3 (GCC bug 105329); the warning is off for GCC only.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(qor_build_flags INTERFACE -Wno-restrict)
endif()
# Source locations in exception texts are relative to the tree ("core/packet.cpp").
target_compile_options(qor_build_flags INTERFACE -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

find_package(Threads REQUIRED)
target_link_libraries(qor_build_flags INTERFACE Threads::Threads)

if(QOR_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

if(QOR_LIBFUZZER)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "QOR_LIBFUZZER needs clang (configure with CMAKE_CXX_COMPILER=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# qor_library(NAME SOURCES... DEPENDS libs...): one static library per folder.
function(qor_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC qor_build_flags ${ARG_DEPENDS})
endfunction()
