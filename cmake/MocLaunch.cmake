# Qt's meta-object compiler, run without the compiler's own include folders
# (cmake/moc-launch.in says why). deruzev_fast_moc(<target>) makes a target's
# AUTOMOC use it.
get_target_property(DERUZEV_MOC Qt6::moc IMPORTED_LOCATION)
set(DERUZEV_MOC_SKIPPED_INCLUDES "${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/moc-launch.in ${CMAKE_BINARY_DIR}/moc-launch @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

function(deruzev_fast_moc target)
    set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${CMAKE_BINARY_DIR}/moc-launch)
endfunction()
