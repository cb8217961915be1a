# Runs lupdate over the program's sources into a copy of the .ts and fails when it found texts the
# .ts does not hold yet.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
get_filename_component(name "${TS_FILE}" NAME)
file(COPY "${TS_FILE}" DESTINATION "${WORK_DIR}")
execute_process(
    COMMAND "${LUPDATE}" -no-obsolete -locations none ${SOURCES} -ts "${WORK_DIR}/${name}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
message("${out}${err}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lupdate failed (${result})")
endif()
if(NOT out MATCHES "\\(0 new and")
    message(FATAL_ERROR "The sources have texts that ${name} does not hold. Run "
        "`cmake --build build --target update_translations`, translate the new entries "
        "(Qt Linguist, or scripts/translate-ts with a table of them), and commit the .ts.")
endif()
if(out MATCHES "cannot be called without context")
    message(FATAL_ERROR "A tr() call has no context lupdate can see; use a class's tr() or QCoreApplication::translate().")
endif()
