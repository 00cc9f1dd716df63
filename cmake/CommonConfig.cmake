# Compiler settings shared by every target of the project.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)
set(CMAKE_AUTOUIC OFF)
if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

option(BP_WERROR "Treat warnings as errors" OFF)
option(BP_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(BP_BENCH "Build the benchmark programs" ON)
option(BP_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

add_library(bp_options INTERFACE)
target_compile_options(bp_options INTERFACE -Wall -Wextra -Wpedantic
                                            $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
                                            -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # At -O3 GCC 12 inlines std::string far enough to see overlapping copies
    # and unset bytes that cannot happen (known false positives of that
    # release); the other build types keep both warnings.
    target_compile_options(bp_options INTERFACE
        $<$<CONFIG:Release>:-Wno-restrict -Wno-maybe-uninitialized>)
endif()
target_compile_definitions(bp_options INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER)
if(BP_WERROR)
    target_compile_options(bp_options INTERFACE -Werror)
endif()
if(BP_SANITIZE)
    target_compile_options(bp_options INTERFACE -fsanitize=address,undefined
                                                -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(bp_options INTERFACE -fsanitize=address,undefined)
endif()
if(BP_FUZZ)
    target_compile_options(bp_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
    target_link_options(bp_options INTERFACE -fsanitize=address,undefined)
endif()

# bp_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
# One GoogleTest executable; each case becomes a CTest test.
function(bp_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_compile_definitions(${name} PRIVATE BP_SOURCE_DIR_DEFAULT="${PROJECT_SOURCE_DIR}"
                                               BP_BINARY_DIR_DEFAULT="${PROJECT_BINARY_DIR}")
    target_link_libraries(${name} PRIVATE bp_options GTest::gtest GTest::gtest_main GTest::gmock
                                          Threads::Threads bp_testsupport ${T_LIBS})
    gtest_discover_tests(${name}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        DISCOVERY_TIMEOUT 120
        PROPERTIES LABELS "${T_LABELS}")
endfunction()

# bp_glob_library(NAME [WIDGETS] LIBS ...): a static library of every .cpp in the
# current folder (main.cpp excluded). New files are picked up at the next build.
function(bp_glob_library name)
    cmake_parse_arguments(L "" "" "LIBS;EXCLUDE" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
                                     ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
    foreach(ex ${L_EXCLUDE})
        list(FILTER srcs EXCLUDE REGEX "/${ex}$")
    endforeach()
    list(FILTER srcs INCLUDE REGEX "\\.(cpp|h|qrc)$")
    set(cpps ${srcs})
    list(FILTER cpps INCLUDE REGEX "\\.cpp$")
    if(NOT cpps)
        # A folder without sources yet still gives a library others can link.
        set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
        file(WRITE ${stub} "namespace { [[maybe_unused]] int ${name}_empty; }\n")
        list(APPEND srcs ${stub})
    endif()
    add_library(${name} STATIC ${srcs})
    # The library's own headers only, under their usual "folder/header.h"
    # names: a folder sees another's headers only by linking its library.
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    set(incdir ${PROJECT_BINARY_DIR}/include/${name})
    file(REMOVE_RECURSE ${incdir})
    file(MAKE_DIRECTORY ${incdir}/${folder})
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(h ${headers})
        get_filename_component(hname ${h} NAME)
        file(CREATE_LINK ${h} ${incdir}/${folder}/${hname} SYMBOLIC)
    endforeach()
    target_include_directories(${name} PUBLIC ${incdir})
    target_link_libraries(${name} PUBLIC bp_options ${L_LIBS})
endfunction()

# bp_glob_tests(PREFIX [WIDGETS] LIBS ...): one GoogleTest executable
# PREFIX_<stem> for every <stem>_test.cpp in the current folder; helper .cpp
# files without the _test suffix are linked into each of them. WIDGETS labels
# the tests "widgets", so those that open windows can be run or left out as a
# group (ctest -L widgets / -LE widgets).
function(bp_glob_tests prefix)
    cmake_parse_arguments(T "WIDGETS" "" "LIBS" ${ARGN})
    set(labels)
    if(T_WIDGETS)
        set(labels widgets)
    endif()
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER helpers EXCLUDE REGEX "_test\\.cpp$")
    foreach(t ${tests})
        get_filename_component(stem ${t} NAME_WE)
        string(REGEX REPLACE "_test$" "" stem ${stem})
        bp_add_test(${prefix}_${stem} SOURCES ${t} ${helpers} LIBS ${T_LIBS} LABELS ${labels})
        target_include_directories(${prefix}_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    endforeach()
endfunction()
