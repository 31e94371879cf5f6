# Binaries in a build folder of a checkout find their source tree through a marker file
# beside them; an installed copy has no marker and counts as the packaged application.
function(tw_write_source_tree_marker target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E echo "${CMAKE_SOURCE_DIR}" > "$<TARGET_FILE_DIR:${target}>/brewnest-source-tree.txt"
    VERBATIM)
endfunction()
