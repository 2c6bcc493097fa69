# Shared build helpers: one library per layer, one test program per layer.
#
# Every layer is compiled with hidden symbols, inline functions included: a static layer
# linked into a plug-in module stays that module's own copy, and a shared library exports
# only what its export macro marks.

set(OZ_RESOURCE_DIR ${CMAKE_BINARY_DIR}/resources CACHE INTERNAL "compiled resource files")
file(MAKE_DIRECTORY ${OZ_RESOURCE_DIR})

# Where a test run keeps its scratch files: CTest points TMPDIR here, the scratch helpers of
# tests/support make their folders inside it, and the run's last test checks it is empty.
set(OZ_TEST_SCRATCH_ROOT ${CMAKE_BINARY_DIR}/test-scratch CACHE INTERNAL "scratch root of the test run")
file(MAKE_DIRECTORY ${OZ_TEST_SCRATCH_ROOT})

function(oz_hide_symbols target)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# oz_add_layer(<target> [SHARED] [DEPS <libs...>] [DEFINITIONS <defs...>])
# oz_add_layer(<target> VARIANT_OF <layer> [DEPS <libs...>] [DEFINITIONS <defs...>])
# A library from src/*.cpp with public headers in include/ (static unless SHARED).
# The variant form builds another layer's sources a second time, over other dependencies
# or with other definitions, so that a plug-in can carry its own build of the host layers;
# the variant links what the original links unless DEPS names its own.
function(oz_add_layer target)
  cmake_parse_arguments(ARG "SHARED" "VARIANT_OF" "DEPS;DEFINITIONS" ${ARGN})
  if(ARG_VARIANT_OF)
    get_target_property(dir ${ARG_VARIANT_OF} OZ_LAYER_DIR)
    if(NOT dir)
      message(FATAL_ERROR "oz_add_layer(${target}): ${ARG_VARIANT_OF} is not a layer")
    endif()
    if(NOT ARG_DEPS)
      get_target_property(ARG_DEPS ${ARG_VARIANT_OF} OZ_LAYER_DEPS)
    endif()
    if(NOT ARG_DEFINITIONS)
      get_target_property(ARG_DEFINITIONS ${ARG_VARIANT_OF} OZ_LAYER_DEFINITIONS)
    endif()
  else()
    set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/src/*.cpp)
  if(NOT srcs)  # a layer whose first sources are still to come
    set(srcs ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${srcs} "// no sources yet\n")
  endif()
  if(ARG_SHARED)
    add_library(${target} SHARED ${srcs})
  else()
    add_library(${target} STATIC ${srcs})
  endif()
  oz_hide_symbols(${target})
  target_include_directories(${target} PUBLIC ${dir}/include PRIVATE ${dir}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  if(ARG_DEFINITIONS)
    target_compile_definitions(${target} PUBLIC ${ARG_DEFINITIONS})
  endif()
  set_target_properties(${target} PROPERTIES OZ_LAYER_DIR ${dir} OZ_LAYER_DEPS "${ARG_DEPS}"
                                             OZ_LAYER_DEFINITIONS "${ARG_DEFINITIONS}")
endfunction()

# oz_add_tests(<target> [DEPS <libs...>] [SOURCES <more tests...>] [RESOURCES <names...>]
#              [PREFIX <prefix>])
# One GoogleTest program from tests/*.cpp (and SOURCES); each test is registered with CTest,
# its name after PREFIX (a second build running the same tests names them apart).
# Tests find compiled resources in OZ_RESOURCE_DIR (RESOURCES names the oz_add_resources
# files they read, built before them) and fixtures in OZ_FIXTURE_DIR; their temporary
# files go to the run's scratch root (TMPDIR).
function(oz_add_tests target)
  cmake_parse_arguments(ARG "" "PREFIX" "DEPS;SOURCES;RESOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  list(APPEND srcs ${ARG_SOURCES})
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  oz_hide_symbols(${target})
  # oz_test_support's main points TMPDIR at the run's scratch root before the tests start.
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} oz_test_support GTest::gtest GTest::gmock)
  foreach(r ${ARG_RESOURCES})
    add_dependencies(${target} ${r}_rsrc)
  endforeach()
  target_compile_definitions(${target} PRIVATE
    OZ_RESOURCE_DIR="${OZ_RESOURCE_DIR}"
    OZ_FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${ARG_PREFIX}"
    PROPERTIES ENVIRONMENT "OZ_RESOURCE_DIR=${OZ_RESOURCE_DIR}" FIXTURES_REQUIRED oz_scratch)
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

# oz_add_plugin(<target> SOURCES ... [DEPS ...] [RESOURCES <source.rez>] [OUTPUT_DIR dir])
# A plug-in of the InDesign substitute: a shared module with hidden symbols, loaded with
# RTLD_LOCAL from the plug-ins folder (${CMAKE_BINARY_DIR}/plugins unless OUTPUT_DIR says
# otherwise); it exports only OzPlugInMain (indesign/PlugIn.h): the layers linked in stay
# inside the module. RESOURCES compiles its resource file beside the others as <target>.rsrc.
set(OZ_PLUGIN_DIR ${CMAKE_BINARY_DIR}/plugins CACHE INTERNAL "built plug-in modules")
function(oz_add_plugin target)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR;RESOURCES" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${OZ_PLUGIN_DIR})
  endif()
  add_library(${target} MODULE ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".pln"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} platform_indesign)
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  if(ARG_RESOURCES)
    oz_add_resources(${target} ${ARG_RESOURCES})
    add_dependencies(${target} ${target}_rsrc)
  endif()
endfunction()

# ---- Layering rules, checked when the build is generated.

# The libraries a target links, directly or through others (targets of this project only).
function(oz_link_closure target out)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(type ${t} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(l ${t} LINK_LIBRARIES)
      if(l)
        list(APPEND links ${l})
      endif()
    endif()
    get_target_property(il ${t} INTERFACE_LINK_LIBRARIES)
    if(il)
      list(APPEND links ${il})
    endif()
    foreach(x ${links})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" x "${x}")
      if(TARGET ${x})
        list(APPEND todo ${x})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_ITEM seen ${target})
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# oz_forbid_links(<target> <libs...>): the build fails when <target> reaches any of <libs>.
# Checked at the end of the configuration, when every target is known.
function(oz_forbid_links target)
  string(REPLACE ";" "," libs "${ARGN}")
  set_property(GLOBAL APPEND PROPERTY OZ_FORBIDDEN_LINKS "${target}=${libs}")
endfunction()

# Every program, module and shared library of the build, directory by directory.
function(oz_all_programs dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(programs)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "EXECUTABLE|MODULE_LIBRARY|SHARED_LIBRARY")
      list(APPEND programs ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    oz_all_programs(${d} more)
    list(APPEND programs ${more})
  endforeach()
  set(${out} ${programs} PARENT_SCOPE)
endfunction()

# The binding of the host-neutral layer (oz/OzHostBinding.h) is chosen per program: a
# program that reaches a host half (a target marked with oz_binds_host) links that host's
# binding, every other one the neutral binding. oz_base links the choice, so the binding
# always follows it on the link line.
function(oz_binds_host target binding)
  set_property(TARGET ${target} PROPERTY OZ_HOST_BINDING_OF ${binding})
endfunction()

function(oz_check_layering)
  get_property(rules GLOBAL PROPERTY OZ_FORBIDDEN_LINKS)
  foreach(rule ${rules})
    string(REPLACE "=" ";" parts "${rule}")
    list(GET parts 0 target)
    list(GET parts 1 libs)
    string(REPLACE "," ";" parts "${libs}")
    oz_link_closure(${target} closure)
    foreach(lib ${parts})
      if(lib IN_LIST closure)
        message(FATAL_ERROR "${target} must not link ${lib}: it is built host-free")
      endif()
    endforeach()
  endforeach()
  oz_all_programs(${CMAKE_SOURCE_DIR} targets)
  foreach(t ${targets})
    oz_link_closure(${t} closure)
    set(found)
    foreach(lib ${closure})
      get_target_property(binding ${lib} OZ_HOST_BINDING_OF)
      if(binding)
        list(APPEND found ${binding})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES found)
    list(LENGTH found n)
    if(n GREATER 1)
      message(FATAL_ERROR "${t} reaches the host halves of two hosts: ${found}")
    elseif(n EQUAL 1)
      set_property(TARGET ${t} PROPERTY OZ_HOST_BINDING ${found})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL oz_check_layering)
