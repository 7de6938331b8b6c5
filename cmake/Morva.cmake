# Helpers shared by every folder.

set(MORVA_ROOT ${CMAKE_SOURCE_DIR})
set(MORVA_EXPORTS_MAP ${CMAKE_SOURCE_DIR}/cmake/mp_exports.map)

# Plug-ins folders: the product's beside its module holds the product's own
# sample children only; the tests' holds every child of children/ (the
# sample children too). Test children never go into the product's.
set(MORVA_PRODUCT_PLUGINS_DIR ${CMAKE_BINARY_DIR}/product/Plugins)
set(MORVA_TEST_PLUGINS_DIR ${CMAKE_BINARY_DIR}/tests/Plugins)

# Environment of every test: roots point at the test's own temporary folders,
# set by the test itself; sanitizer options are common. HOME and the XDG
# roots point at an empty folder of the build tree, which stays empty: a test
# that forgets its own roots writes there (and tests_home_untouched fails),
# never into the user's home.
set(MORVA_TEST_HOME ${CMAKE_BINARY_DIR}/tests/home)
set(MORVA_TEST_ENV
    "ASAN_OPTIONS=detect_odr_violation=0:detect_leaks=1:abort_on_error=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "HOME=${MORVA_TEST_HOME}"
    "XDG_DATA_HOME=${MORVA_TEST_HOME}/.local/share"
    "XDG_CACHE_HOME=${MORVA_TEST_HOME}/.cache")

# A module the shell (or the chainer) loads with dlopen: it exports exactly the
# MP_* names and binds its own functions to itself.
function(morva_module target)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    # libMorvaLib.so is found relative to the module: no build path in it.
    BUILD_RPATH_USE_ORIGIN ON)
  target_compile_options(${target} PRIVATE -fno-gnu-unique)
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${MORVA_EXPORTS_MAP}
    -Wl,-Bsymbolic-functions
    -Wl,--no-undefined)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${MORVA_EXPORTS_MAP})
endfunction()

# One GoogleTest program per call: morva_add_test(NAME src... [LIBS lib...])
function(morva_add_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${MORVA_TEST_ENV}" TIMEOUT 300
                                           FIXTURES_REQUIRED morva_test_home)
endfunction()

# One Google Benchmark program: morva_add_bench(NAME src... [LIBS lib...])
function(morva_add_bench name)
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  add_executable(${name} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY MORVA_BENCHES ${name})
endfunction()
