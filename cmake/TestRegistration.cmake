# How a GoogleTest program's tests become CTest's tests.
#
# By default every test is a CTest test of its own (gtest_discover_tests), so
# `ctest -R <Suite.Test>` runs one and a failure names it.
#
# With DERUZEV_TEST_SHARDS=ON (scripts/test sets it) a program's tests are
# split into a few shards instead, each one process running its share through
# GoogleTest's own sharding (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX). Starting a
# sanitized test program costs about a second (three for the interface's):
# one process per test spent more time starting than testing. A shard's
# output still names every test that failed.
include(GoogleTest)
option(DERUZEV_TEST_SHARDS "Run each test program's tests in a few processes (shards), not one process per test" OFF)

# deruzev_register_tests(<target> [FILTER <gtest filter>] [LABELS <label>...]
#     [TIMEOUT <seconds per test>] [ENVIRONMENT <VAR=value>...] [SHARDS <count>])
# SHARDS defaults to one per four source files of the program: the number of
# tests follows the number of files closely enough to keep shards even.
function(deruzev_register_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILTER;TIMEOUT;SHARDS" "LABELS;ENVIRONMENT")
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 120)
    endif()
    if(NOT DERUZEV_TEST_SHARDS)
        set(filter_argument)
        if(arg_FILTER)
            set(filter_argument TEST_FILTER "${arg_FILTER}")
        endif()
        set(properties TIMEOUT ${arg_TIMEOUT})
        if(arg_LABELS)
            list(APPEND properties LABELS "${arg_LABELS}")
        endif()
        if(arg_ENVIRONMENT)
            list(APPEND properties ENVIRONMENT "${arg_ENVIRONMENT}")
        endif()
        gtest_discover_tests(${target} ${filter_argument} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
        return()
    endif()

    set(shards ${arg_SHARDS})
    if(NOT shards)
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "Tests\\.cpp$")
        list(LENGTH sources files)
        math(EXPR shards "(${files} + 3) / 4")
        if(shards LESS 1)
            set(shards 1)
        endif()
    endif()
    set(arguments)
    if(arg_FILTER)
        set(arguments "--gtest_filter=${arg_FILTER}")
    endif()
    # A program registered twice (its unit and its integration tests) keeps
    # the two apart by the first label.
    set(prefix ${target})
    if(arg_LABELS)
        list(GET arg_LABELS 0 first_label)
        string(APPEND prefix ".${first_label}")
    endif()
    set(environment ${arg_ENVIRONMENT})
    list(PREPEND environment "GTEST_TOTAL_SHARDS=${shards}")
    # A shard runs many tests one after another: it may take as long as
    # several of them would.
    math(EXPR timeout "${arg_TIMEOUT} * 5")
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
        set(name "${prefix}.shard${index}of${shards}")
        add_test(NAME ${name} COMMAND $<TARGET_FILE:${target}> ${arguments})
        set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout}
            ENVIRONMENT "GTEST_SHARD_INDEX=${index};${environment}")
        if(arg_LABELS)
            set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}")
        endif()
    endforeach()
endfunction()
