# Batched compiles ("unity" builds).
#
# With DERUZEV_UNITY_BUILD=ON a library's .cpp files are compiled in batches:
# each batch is one generated file that includes DERUZEV_UNITY_BATCH of them,
# so the compiler reads the standard library's, the JSON library's and Qt's
# headers, and generates the code of their inline functions, once per batch
# instead of once per file. DERUZEV_UNITY_TESTS=ON does the same for the test
# programs and the screens program. scripts/test builds what ships and the
# ThreadSanitizer pass with both; the sanitized pass, which runs the whole
# suite, batches only the test programs: its libraries keep compiling file by
# file, and so keep checking that each of their files includes what it uses.
#
# The batch files include the sources by paths relative to themselves, never
# by absolute ones (CMake's own unity build writes absolute paths): the
# compiler cache hashes a file's text, and a clone in another folder must find
# what the working tree compiled.
#
# Within one library, files share one translation unit per batch. Two files of
# a library therefore never give a file-local helper (an anonymous namespace's
# or a static function, constant or type) the same name: it would not compile
# here, or, with other parameter types, it would quietly become an overload of
# the other file's helper. Shared helpers live in a header instead.
option(DERUZEV_UNITY_BUILD "Compile the shipped libraries' files in batches, one compiler run per batch" OFF)
option(DERUZEV_UNITY_TESTS "Compile the test programs' and the screens program's files in batches" OFF)
set(DERUZEV_UNITY_BATCH 16 CACHE STRING "How many files one batch of a unity build holds at most")

# The generated headers that name the checkout's folder (build/test-paths/,
# doc/test-run.md): a file that includes one, itself or through a header of
# the source tree, misses the compiler cache in a clone in another folder. It
# compiles on its own, so that it does not take a whole batch with it.
set(DERUZEV_CHECKOUT_HEADERS TestPaths InterfaceTestPrograms HelperDaemonTestPrograms ScreensPaths BenchPaths)

# The names of those headers and of every header of the source tree that
# includes one of them, directly or not, as an alternation for a regex. Each
# header is read once; its includes are then followed in memory.
function(deruzev_checkout_bound_names out)
    get_property(known GLOBAL PROPERTY DERUZEV_CHECKOUT_BOUND_NAMES SET)
    if(NOT known)
        file(GLOB_RECURSE headers ${CMAKE_SOURCE_DIR}/tests/*.h ${CMAKE_SOURCE_DIR}/DeruzevApp/*.h
            ${CMAKE_SOURCE_DIR}/DeruzevHelper/*.h ${CMAKE_SOURCE_DIR}/bench/*.h)
        set(including "")
        set(index 0)
        foreach(header IN LISTS headers)
            file(STRINGS ${header} includes_${index} REGEX "^#include \"")
            if(includes_${index})
                cmake_path(GET header STEM stem_${index})
                list(APPEND including ${index})
            endif()
            math(EXPR index "${index} + 1")
        endforeach()
        set(names ${DERUZEV_CHECKOUT_HEADERS})
        set(grown TRUE)
        while(grown)
            set(grown FALSE)
            list(JOIN names "|" alternation)
            foreach(index IN LISTS including)
                if(stem_${index} IN_LIST names)
                    continue()
                endif()
                set(bound ${includes_${index}})
                list(FILTER bound INCLUDE REGEX "^#include \"([^\"]*/)?(${alternation})\\.h\"")
                if(bound)
                    list(APPEND names ${stem_${index}})
                    set(grown TRUE)
                endif()
            endforeach()
        endwhile()
        list(JOIN names "|" alternation)
        set_property(GLOBAL PROPERTY DERUZEV_CHECKOUT_BOUND_NAMES ${alternation})
    endif()
    get_property(alternation GLOBAL PROPERTY DERUZEV_CHECKOUT_BOUND_NAMES)
    set(${out} ${alternation} PARENT_SCOPE)
endfunction()

# deruzev_unity_build(<target> [TESTS]): call after the target has all its
# sources. A library that ships batches with DERUZEV_UNITY_BUILD, a test
# program or the screens program (TESTS) with DERUZEV_UNITY_TESTS.
function(deruzev_unity_build target)
    cmake_parse_arguments(PARSE_ARGV 1 unity "TESTS" "" "")
    if(unity_TESTS)
        set(enabled ${DERUZEV_UNITY_TESTS})
    else()
        set(enabled ${DERUZEV_UNITY_BUILD})
    endif()
    if(NOT enabled)
        # Compiled file by file here: its objects can show the names a
        # batched build would see meet (deruzev_unity_name_tests below).
        set_property(GLOBAL APPEND PROPERTY DERUZEV_UNITY_TARGETS ${target})
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(sourceDir ${target} SOURCE_DIR)
    get_target_property(binaryDir ${target} BINARY_DIR)
    deruzev_checkout_bound_names(bound)
    set(files "")
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$" OR source MATCHES "^\\$<")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${sourceDir} NORMALIZE OUTPUT_VARIABLE path)
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} NORMALIZE generated)
        if(generated)
            continue()
        endif()
        file(STRINGS ${path} boundIncludes REGEX "^#include \"([^\"]*/)?(${bound})\\.h\"")
        if(NOT boundIncludes)
            list(APPEND files ${path})
        endif()
    endforeach()
    list(SORT files)
    list(LENGTH files count)
    if(count LESS 2)
        return()
    endif()

    # As many batches as the size allows, the files spread evenly over them
    # in path order (a folder's files stay together).
    math(EXPR batches "(${count} + ${DERUZEV_UNITY_BATCH} - 1) / ${DERUZEV_UNITY_BATCH}")
    set(folder ${binaryDir}/${target}_unity)
    set(batchFiles "")
    math(EXPR lastBatch "${batches} - 1")
    foreach(batch RANGE ${lastBatch})
        math(EXPR first "${batch} * ${count} / ${batches}")
        math(EXPR end "(${batch} + 1) * ${count} / ${batches}")
        math(EXPR length "${end} - ${first}")
        list(SUBLIST files ${first} ${length} members)
        set(content "// Made by the build (cmake/UnityBuild.cmake): one compile for these files.\n")
        foreach(member IN LISTS members)
            file(RELATIVE_PATH relative ${folder} ${member})
            string(APPEND content "#include \"${relative}\"\n")
        endforeach()
        # Rewritten only when its text changes, so an unchanged batch is not
        # compiled again.
        file(CONFIGURE OUTPUT ${folder}/batch_${batch}.cpp CONTENT "${content}")
        list(APPEND batchFiles ${folder}/batch_${batch}.cpp)
    endforeach()

    # The sources stay in the target (Qt's meta-object compiler still reads
    # them for the moc files they include), but only the batches compile.
    set_source_files_properties(${files} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${batchFiles})
    # gcc takes an included .cpp for a header and warns where a lambda of it
    # captures a type of its anonymous namespace; in a batch that is no fault.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# For every target that another build batches and this one compiles file by
# file, a test reads its objects and fails on a file-local function name two
# of its files define (tests/Layering/unity-batch-names.sh): the batched build
# would otherwise find it only as an error in a later pass, or not at all.
# The sanitized pass of scripts/test so checks the libraries (it batches only
# the test programs); a developer's build checks every target.
function(deruzev_unity_name_tests)
    if(NOT DERUZEV_BUILD_TESTS)
        return()
    endif()
    get_property(targets GLOBAL PROPERTY DERUZEV_UNITY_TARGETS)
    foreach(target IN LISTS targets)
        add_test(NAME UnityBatchNames.${target}
            COMMAND ${CMAKE_SOURCE_DIR}/tests/Layering/unity-batch-names.sh ${target} $<TARGET_OBJECTS:${target}>
            COMMAND_EXPAND_LISTS)
        set_tests_properties(UnityBatchNames.${target} PROPERTIES LABELS unit)
    endforeach()
endfunction()
