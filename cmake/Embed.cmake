# Carrying data inside the executable: files become byte arrays in generated
# C++ sources at build time (never checked in).
set(NUBREL_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)

# nubrel_embed(<target> <symbol> <file> [DEPENDS files...])
# Adds to <target> a source defining `const std::span<const unsigned char>
# embedded::<symbol>()` with the bytes of <file>. Stored window descriptions
# (*.form) are expanded on the way: each picture("file", Class) value becomes
# the picture's stored data, the file read from beside the description.
function(nubrel_embed target symbol file)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  get_filename_component(abs ${file} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${abs} -DOUTPUT=${out} -DSYMBOL=${symbol}
            -P ${NUBREL_EMBED_SCRIPT}
    DEPENDS ${abs} ${NUBREL_EMBED_SCRIPT} ${ARG_DEPENDS}
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
