# tessaly_add_form_file(<target> <file> <symbol>): builds the form file <file> into <target> as
# the constant `extern const std::string_view <symbol>`, which the form's unit hands to
# RegisterFormFile. The text is generated into a source file at build time, so an edited form
# file rebuilds the program; a missing one stops the configuration here, naming the file,
# instead of a form that fails when the program first opens it.
#
# The bytes are written as a character array rather than a raw string literal: no delimiter can
# clash with the file's contents, and compilers take arrays longer than their limit for one
# string literal (a form with embedded pictures can be long).

set(_TESSALY_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TessalyEmbedFile.cmake)

function(tessaly_add_form_file Target File Symbol)
  if(NOT Symbol MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "tessaly_add_form_file: \"${Symbol}\" is not a C++ identifier")
  endif()
  get_filename_component(Input ${File} ABSOLUTE)
  if(NOT EXISTS ${Input})
    message(FATAL_ERROR "tessaly_add_form_file: the form file ${Input} of ${Target} does not exist")
  endif()
  set(Output ${CMAKE_CURRENT_BINARY_DIR}/FormFiles/${Symbol}.cpp)
  file(RELATIVE_PATH Shown ${PROJECT_SOURCE_DIR} ${Input})
  add_custom_command(
    OUTPUT ${Output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${Input} -DOUTPUT=${Output} -DSYMBOL=${Symbol}
            -DSHOWN=${Shown} -P ${_TESSALY_EMBED_SCRIPT}
    DEPENDS ${Input} ${_TESSALY_EMBED_SCRIPT}
    COMMENT "Building in the form file ${Shown}"
    VERBATIM)
  target_sources(${Target} PRIVATE ${Output})
endfunction()
