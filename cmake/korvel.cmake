include("${CMAKE_CURRENT_LIST_DIR}/layers.cmake")

# korvel_module(NAME DIRS [DEPS ...]) builds every .cpp directly inside each folder of the list
# src/DIRS into the static library korvel_NAME, so adding a source file needs no CMake change.
function(korvel_module name dirs)
    set(sources "")
    foreach(dir IN LISTS dirs)
        file(GLOB dir_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp")
        list(APPEND sources ${dir_sources})
    endforeach()
    if(NOT sources)
        message(STATUS "korvel: src/${dirs} has no sources yet, korvel_${name} skipped")
        return()
    endif()
    add_library(korvel_${name} STATIC ${sources})
    target_include_directories(korvel_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(korvel_${name} PUBLIC ${ARGN})
    list(GET dirs 0 first_dir)
    korvel_module_layer(korvel_${name} ${first_dir})
endfunction()

# korvel_module_layer(TARGET DIR) files TARGET under the layer of src/DIR, for
# korvel_check_module_links.
function(korvel_module_layer target dir)
    korvel_layer_of("${dir}" layer)
    if(layer EQUAL -1)
        message(FATAL_ERROR "korvel: src/${dir} (${target}) has no layer in cmake/layers.cmake")
    endif()
    set_target_properties(${target} PROPERTIES KORVEL_LAYER ${layer})
    set_property(GLOBAL APPEND PROPERTY KORVEL_MODULES ${target})
endfunction()

# korvel_check_module_links() stops the configuration when a module links a module of a higher
# layer, so the targets keep the arrows that the include check holds the sources to.
function(korvel_check_module_links)
    get_property(modules GLOBAL PROPERTY KORVEL_MODULES)
    foreach(module IN LISTS modules)
        get_target_property(layer ${module} KORVEL_LAYER)
        get_target_property(links ${module} LINK_LIBRARIES)
        foreach(link IN LISTS links)
            if(NOT TARGET ${link})
                continue()
            endif()
            get_target_property(link_layer ${link} KORVEL_LAYER)
            if(link_layer AND link_layer GREATER layer)
                korvel_layer_name(${layer} name)
                korvel_layer_name(${link_layer} link_name)
                message(FATAL_ERROR "korvel: ${module} (layer ${name}) links ${link} from the \
higher layer ${link_name}")
            endif()
        endforeach()
    endforeach()
endfunction()

# korvel_test_folder(NAME [DEPS ...]) builds every .cpp of tests/NAME into one test executable
# NAME_tests and registers its cases with ctest.
function(korvel_test_folder name)
    file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp")
    if(NOT sources)
        message(STATUS "korvel: tests/${name} has no sources yet, ${name}_tests skipped")
        return()
    endif()
    add_executable(${name}_tests ${sources})
    target_link_libraries(${name}_tests PRIVATE korvel_test_support ${ARGN} GTest::gmock_main)
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "KORVEL_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# korvel_fuzz_target(NAME SOURCE [DEPS ...]) builds a libFuzzer target with clang, or with g++ a
# replayer of fuzz/corpus/NAME that ctest runs; either joins the fuzz_targets group of
# fuzz/CMakeLists.txt.
function(korvel_fuzz_target name source)
    add_executable(fuzz_${name} ${source})
    target_link_libraries(fuzz_${name} PRIVATE ${ARGN})
    add_dependencies(fuzz_targets fuzz_${name})
    if(KORVEL_FUZZ)
        target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    else()
        target_sources(fuzz_${name} PRIVATE "${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp")
        add_test(NAME fuzz_replay_${name}
                 COMMAND fuzz_${name} "${PROJECT_SOURCE_DIR}/fuzz/corpus/${name}")
    endif()
endfunction()
