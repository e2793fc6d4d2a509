# Unpacks employee.sql of the Firebird examples package into the build tree
# and sets TAMRIN_EMPLOYEE_SQL to its path.
set(TAMRIN_EMPLOYEE_SQL "${CMAKE_BINARY_DIR}/fixtures/employee.sql")
if(NOT EXISTS "${TAMRIN_EMPLOYEE_SQL}")
  find_file(TAMRIN_EMPLOYEE_SQL_GZ employee.sql.gz
    PATHS /usr/share/doc/firebird3.0-common-doc/examples
          /usr/share/doc/firebird3.0-examples/examples
    NO_DEFAULT_PATH)
  if(NOT TAMRIN_EMPLOYEE_SQL_GZ)
    message(FATAL_ERROR "employee.sql.gz not found: run scripts/setup.sh (package firebird3.0-examples)")
  endif()
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/fixtures")
  execute_process(COMMAND gzip -dc "${TAMRIN_EMPLOYEE_SQL_GZ}"
    OUTPUT_FILE "${TAMRIN_EMPLOYEE_SQL}" RESULT_VARIABLE gzip_result)
  if(NOT gzip_result EQUAL 0)
    file(REMOVE "${TAMRIN_EMPLOYEE_SQL}")
    message(FATAL_ERROR "cannot unpack ${TAMRIN_EMPLOYEE_SQL_GZ}")
  endif()
endif()
