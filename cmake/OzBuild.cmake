# Shared build helpers: one static library per layer, one test program per layer.

set(OZ_RESOURCE_DIR ${CMAKE_BINARY_DIR}/resources CACHE INTERNAL "compiled resource files")
file(MAKE_DIRECTORY ${OZ_RESOURCE_DIR})

# oz_add_layer(<target> [DEPS <libs...>])
# A static library from src/*.cpp with public headers in include/.
function(oz_add_layer target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(NOT srcs)  # a layer whose first sources are still to come
    set(srcs ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${srcs} "// no sources yet\n")
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# oz_add_tests(<target> [DEPS <libs...>])
# One GoogleTest program from tests/*.cpp; each test is registered with CTest.
# Tests find compiled resources in OZ_RESOURCE_DIR and fixtures in OZ_FIXTURE_DIR.
function(oz_add_tests target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    OZ_RESOURCE_DIR="${OZ_RESOURCE_DIR}"
    OZ_FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "OZ_RESOURCE_DIR=${OZ_RESOURCE_DIR}")
endfunction()

# oz_add_resources(<name> <source.rez>)
# Compiles a resource source file into ${OZ_RESOURCE_DIR}/<name>.rsrc with ozrez, and makes
# a target <name>_rsrc that programs and tests depending on the texts add with add_dependencies.
function(oz_add_resources name source)
  set(out ${OZ_RESOURCE_DIR}/${name}.rsrc)
  add_custom_command(OUTPUT ${out}
    COMMAND ozrez ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${out}
    DEPENDS ozrez ${CMAKE_CURRENT_SOURCE_DIR}/${source}
    COMMENT "Compiling resources ${name}.rsrc")
  add_custom_target(${name}_rsrc ALL DEPENDS ${out})
endfunction()
