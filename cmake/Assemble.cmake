# Builds NSF files from ca65 sources:
# sorvel_assemble_nsf(OUT SRC [CONFIG cfg] [INCLUDES dir...] [DEFINES NAME=VALUE...] [DEPENDS file...])
find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)

function(sorvel_assemble_nsf out src)
    cmake_parse_arguments(ARG "" "CONFIG" "INCLUDES;DEFINES;DEPENDS" ${ARGN})
    get_filename_component(name ${out} NAME_WE)
    if(NOT ARG_CONFIG)
        set(ARG_CONFIG ${CMAKE_SOURCE_DIR}/tests/fixtures/nsf.cfg)
    endif()
    set(obj ${CMAKE_CURRENT_BINARY_DIR}/${name}.o)
    set(incs)
    foreach(dir ${ARG_INCLUDES})
        list(APPEND incs -I ${dir})
    endforeach()
    foreach(define ${ARG_DEFINES})
        list(APPEND incs -D ${define})
    endforeach()
    add_custom_command(OUTPUT ${out}
        COMMAND ${CA65} ${incs} -o ${obj} ${src}
        COMMAND ${LD65} -C ${ARG_CONFIG} -o ${out} ${obj}
        DEPENDS ${src} ${ARG_CONFIG} ${ARG_DEPENDS}
        COMMENT "Assembling ${name}.nsf"
        VERBATIM)
endfunction()
