# Precompiled headers for the programs and libraries built on Qt and
# GoogleTest. Most of a widget file's compile time is spent reading the
# toolkit's headers; each of these targets reads them once.
#
# Only headers of the system's libraries go in: the project's own headers
# change too often for it to pay, and a file still includes everything it
# uses (a build without them, -DDERUZEV_PRECOMPILE_HEADERS=OFF, must pass).
#
# With ccache, set its sloppiness to pch_defines,time_macros so these
# targets stay cached (scripts/compiler-cache does); clang then also has to
# leave the build's time out of the precompiled header, or ccache refuses it.
#
# gcc 12 reports a false out-of-bounds copy inside std::string's operator+
# (its bug 105651) wherever the standard headers come precompiled; the warning
# is off for these targets there. The engine's libraries keep it: with gcc they
# are built without precompiled headers (see deruzev_engine_precompiled_headers
# below).
option(DERUZEV_PRECOMPILE_HEADERS "Precompile the toolkit's and the test framework's headers" ON)
if(DERUZEV_PRECOMPILE_HEADERS AND CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache|compiler-launch")
    add_compile_options(-Xclang -fno-pch-timestamp)
endif()

set(DERUZEV_PCH_STANDARD <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <filesystem> <functional> <map>
    <memory> <mutex> <optional> <set> <string> <string_view> <thread> <utility> <vector>)
set(DERUZEV_PCH_CORE <QCoreApplication> <QObject> <QPointer> <QString> <QStringList> <QTimer> <QVariant>)
set(DERUZEV_PCH_WIDGETS <QAbstractButton> <QApplication> <QEvent> <QFontMetricsF> <QHBoxLayout> <QKeyEvent> <QLabel>
    <QMouseEvent> <QPainter> <QPainterPath> <QPushButton> <QScrollArea> <QScrollBar> <QVBoxLayout> <QWidget>)
set(DERUZEV_PCH_TESTS <gtest/gtest.h> <gmock/gmock.h>)
set(DERUZEV_PCH_QTEST <QSignalSpy> <QTest>)

# What the engine's libraries read in nearly every file: the standard headers
# above and a few more, and the JSON library's.
set(DERUZEV_PCH_ENGINE <cerrno> <cstddef> <limits> <stop_token> <system_error> <unordered_map> <unordered_set>
    <variant> <nlohmann/json.hpp>)

# deruzev_precompile_headers(<target> <kind>...) with kinds CORE, WIDGETS,
# TESTS and QTEST (the standard library's headers always).
function(deruzev_precompiled_header_warnings target)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-array-bounds)
    endif()
endfunction()

function(deruzev_precompile_headers target)
    if(NOT DERUZEV_PRECOMPILE_HEADERS OR NOT TARGET ${target})
        return()
    endif()
    deruzev_precompiled_header_warnings(${target})
    set(headers ${DERUZEV_PCH_STANDARD})
    foreach(kind IN LISTS ARGN)
        list(APPEND headers ${DERUZEV_PCH_${kind}})
    endforeach()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# The engine's test programs share their support library's headers: one
# compile of GoogleTest's instead of one per program.
function(deruzev_reuse_precompiled_headers target from)
    if(NOT DERUZEV_PRECOMPILE_HEADERS OR NOT TARGET ${target} OR NOT TARGET ${from})
        return()
    endif()
    deruzev_precompiled_header_warnings(${target})
    target_precompile_headers(${target} REUSE_FROM ${from})
endfunction()

# The engine's libraries, all compiled with the same flags, share one
# precompiled header of the standard library's and the JSON library's headers:
# the first library makes it, every later one reuses it. With clang at -O0, as
# the sanitized test build compiles, reading those headers was half of an
# engine file's compile. Only with clang: with gcc at -O2 it saved about a
# tenth, not worth the false warning above on the whole engine (and the build
# of what ships keeps checking that every engine file includes what it uses).
function(deruzev_engine_precompiled_headers target)
    if(NOT DERUZEV_PRECOMPILE_HEADERS OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        return()
    endif()
    get_property(owner GLOBAL PROPERTY DERUZEV_ENGINE_PCH_OWNER)
    if(owner)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
        target_precompile_headers(${target} PRIVATE ${DERUZEV_PCH_STANDARD} ${DERUZEV_PCH_ENGINE})
        set_property(GLOBAL PROPERTY DERUZEV_ENGINE_PCH_OWNER ${target})
    endif()
endfunction()
