# fennic_write_kiosk_config(TEMPLATE OUTPUT): the kiosk's configuration beside the binaries, from
# its template (@KIOSK_DATA_DIR@ and the like replaced). Written at the first configure, and at a
# later one only while the file still holds what a configure wrote (the template or a setting
# changed since): an operator's edit is kept, with one message saying so. A copy of what was
# written, beside the configure's other outputs, tells the two apart.
function(fennic_write_kiosk_config template output)
    set(generated ${CMAKE_BINARY_DIR}/generated/config.json)
    set(written ${CMAKE_BINARY_DIR}/generated/config.json.written)
    configure_file(${template} ${generated} @ONLY)
    if(EXISTS ${output})
        file(SHA256 ${output} present)
        # A build folder from before the copy was kept: only the template's own text is ours.
        if(EXISTS ${written})
            file(SHA256 ${written} ours)
        else()
            file(SHA256 ${generated} ours)
        endif()
        if(NOT present STREQUAL ours)
            message(STATUS "Kept ${output}: it was edited (delete it to have it written from "
                "${template} again)")
            return()
        endif()
    endif()
    get_filename_component(folder ${output} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(COPY_FILE ${generated} ${output} ONLY_IF_DIFFERENT)
    file(COPY_FILE ${generated} ${written} ONLY_IF_DIFFERENT)
endfunction()
