# Writes the desktop entry, the AppStream metadata and the polkit policy's
# template from the templates beside this script, with every text in the
# twelve shipped languages read from the engine's string tables.
#   cmake -DTABLES=<bundle> -DTEMPLATES=<folder> -DOUTPUT=<folder> -DPOLICY_TEMPLATE=<file> -DAPP_ID=<id>
#         -DVERSION=<version> -DRELEASE_DATE=<YYYY-MM-DD> -DSCREENSHOT_URL=<url>
#         -P MakeDesktopFiles.cmake
cmake_minimum_required(VERSION 3.25)

foreach(required TABLES TEMPLATES OUTPUT POLICY_TEMPLATE APP_ID VERSION RELEASE_DATE SCREENSHOT_URL)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "MakeDesktopFiles: ${required} is not set")
    endif()
endforeach()

# The table folder of each language and the locale name desktop entries,
# AppStream and polkit use for it. English is the untranslated text.
set(languages de es fr it pt-PT tr ru ar ja zh-Hans ko)
set(locale_de de)
set(locale_es es)
set(locale_fr fr)
set(locale_it it)
set(locale_pt-PT pt_PT)
set(locale_tr tr)
set(locale_ru ru)
set(locale_ar ar)
set(locale_ja ja)
set(locale_zh-Hans zh_CN)
set(locale_ko ko)

# The text of `key` in `language`'s table; a missing one stops the build.
function(table_text out language key)
    set(table ${TABLES}/${language}.lproj/Localizable.strings)
    string(REPLACE "." "\\." pattern "${key}")
    file(STRINGS ${table} lines ENCODING UTF-8 REGEX "^\"${pattern}\" = \"")
    # file(STRINGS) keeps a line's semicolons as "\;".
    string(REPLACE "\\;" ";" lines "${lines}")
    string(REGEX MATCH "^\"${pattern}\" = \"(.*)\";$" matched "${lines}")
    if(NOT matched)
        message(FATAL_ERROR "MakeDesktopFiles: ${table} has no text for ${key}")
    endif()
    set(text "${CMAKE_MATCH_1}")
    string(REPLACE "\\\"" "\"" text "${text}")
    string(REPLACE "\\\\" "\\" text "${text}")
    if(text MATCHES "[\n\r]")
        message(FATAL_ERROR "MakeDesktopFiles: the ${language} text of ${key} spans lines")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(xml_escaped out text)
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Desktop entry lines: Key=English, then Key[locale]=text for each language.
function(desktop_lines out key textKey)
    table_text(text en ${textKey})
    set(lines "${key}=${text}")
    foreach(language IN LISTS languages)
        table_text(text ${language} ${textKey})
        string(APPEND lines "\n${key}[${locale_${language}}]=${text}")
    endforeach()
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# XML elements: <tag>English</tag>, then one with xml:lang per language.
function(xml_lines out tag textKey indent)
    table_text(text en ${textKey})
    xml_escaped(text "${text}")
    set(lines "<${tag}>${text}</${tag}>")
    foreach(language IN LISTS languages)
        table_text(text ${language} ${textKey})
        xml_escaped(text "${text}")
        string(APPEND lines "\n${indent}<${tag} xml:lang=\"${locale_${language}}\">${text}</${tag}>")
    endforeach()
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

desktop_lines(DESKTOP_GENERIC_NAME GenericName desktop.generic_name)
desktop_lines(DESKTOP_COMMENT Comment about.tagline)
xml_lines(METAINFO_SUMMARY summary desktop.generic_name "  ")
xml_lines(METAINFO_TAGLINE p about.tagline "    ")
xml_lines(POLICY_INSTALL_HELPER message polkit.install_helper "    ")
xml_lines(POLICY_MAINTENANCE message polkit.maintenance "    ")
xml_lines(POLICY_REMOVE_PACKAGE message polkit.remove_package "    ")
xml_lines(POLICY_PURGE_MEMORY message polkit.purge_memory "    ")

configure_file(${TEMPLATES}/desktop.in ${OUTPUT}/share/applications/${APP_ID}.desktop @ONLY)
configure_file(${TEMPLATES}/metainfo.xml.in ${OUTPUT}/share/metainfo/${APP_ID}.metainfo.xml @ONLY)
# The policy names the installed programs: their prefix is filled in when it is
# installed (the placeholder stays here).
set(DERUZEV_LIBEXEC "@DERUZEV_LIBEXEC@")
configure_file(${TEMPLATES}/policy.in ${POLICY_TEMPLATE} @ONLY)
