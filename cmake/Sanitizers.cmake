if(SORVEL_SANITIZE)
    add_compile_options(-fsanitize=${SORVEL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${SORVEL_SANITIZE})
endif()
