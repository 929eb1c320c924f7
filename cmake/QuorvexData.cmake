# Helpers for the data pipeline: every generator registers the archive members
# it produces; content/CMakeLists.txt packs them into the archive at the end.
#
#   qx_add_member(NAME <member> COMMAND <cmd...> DEPENDS <files/targets...>)
#       the command must write ${QX_MEMBER_DIR}/<member>; <member> must be on
#       content/archive/members.txt, spelled exactly (the packer refuses others)
#   qx_add_data_file(OUTPUT <file in the build folder> COMMAND ... DEPENDS ...)
#       a plain file next to the program (the soundtrack)

set(QX_MEMBER_DIR ${CMAKE_BINARY_DIR}/members)
file(MAKE_DIRECTORY ${QX_MEMBER_DIR})
set_property(GLOBAL PROPERTY QX_MEMBERS "")
set_property(GLOBAL PROPERTY QX_DATA_FILES "")
# One target per output: a custom command's file is only built by a target of
# its own folder, so the packing step depends on these targets as well.
set_property(GLOBAL PROPERTY QX_DATA_TARGETS "")

function(_qx_output_target out)
    get_filename_component(_name ${out} NAME)
    string(MAKE_C_IDENTIFIER "qx_out_${_name}" _target)
    add_custom_target(${_target} DEPENDS ${out})
    set_property(GLOBAL APPEND PROPERTY QX_DATA_TARGETS ${_target})
endfunction()

function(qx_add_member)
    cmake_parse_arguments(M "" "NAME" "COMMAND;DEPENDS" ${ARGN})
    set(out ${QX_MEMBER_DIR}/${M_NAME})
    add_custom_command(OUTPUT ${out}
        COMMAND ${M_COMMAND}
        DEPENDS ${M_DEPENDS}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        COMMENT "member ${M_NAME}"
        VERBATIM)
    set_property(GLOBAL APPEND PROPERTY QX_MEMBERS ${out})
    _qx_output_target(${out})
endfunction()

function(qx_add_data_file)
    cmake_parse_arguments(M "" "OUTPUT" "COMMAND;DEPENDS" ${ARGN})
    add_custom_command(OUTPUT ${M_OUTPUT}
        COMMAND ${M_COMMAND}
        DEPENDS ${M_DEPENDS}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        COMMENT "data ${M_OUTPUT}"
        VERBATIM)
    set_property(GLOBAL APPEND PROPERTY QX_DATA_FILES ${M_OUTPUT})
    _qx_output_target(${M_OUTPUT})
endfunction()

# Adds every direct sub-folder of the current folder that has a CMakeLists.txt,
# so a new tool or content folder needs no edit elsewhere.
macro(qx_add_child_folders)
    file(GLOB _qx_children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(_qx_child ${_qx_children})
        if(IS_DIRECTORY ${_qx_child} AND EXISTS ${_qx_child}/CMakeLists.txt)
            add_subdirectory(${_qx_child})
        endif()
    endforeach()
endmacro()
