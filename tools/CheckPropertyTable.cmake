# Compares docs/properties.md with what tools/PropertyTable prints now; run by ctest as
# PropertyTableIsCurrent with -DPROGRAM=<the program> -DPAGE=<the committed page>
# -DPRINTED=<where to leave the printed page>.
execute_process(COMMAND ${PROGRAM} OUTPUT_FILE ${PRINTED} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${PAGE} ${PRINTED} RESULT_VARIABLE differs)
if(differs)
  find_program(DIFF diff)
  if(DIFF)
    execute_process(COMMAND ${DIFF} -u ${PAGE} ${PRINTED})
  endif()
  message(FATAL_ERROR
    "docs/properties.md is not what the form-file registry says now (in the diff above, - is the "
    "committed page and + what the program prints). Write it again with:\n  bash scripts/update-property-table.sh")
endif()
message(STATUS "docs/properties.md matches the registry")
