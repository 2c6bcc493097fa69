# Fails when one of PROGRAMS (a ;-list) loads the InDesign substitute: programs that run in
# no host must stand on oz/base and the Mac OS substitute alone.
foreach(p ${PROGRAMS})
  execute_process(COMMAND ldd ${p} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ldd ${p} failed")
  endif()
  if(out MATCHES "libplatform_indesign")
    message(FATAL_ERROR "${p} loads the InDesign substitute:\n${out}")
  endif()
  if(NOT out MATCHES "libplatform_mac")
    message(FATAL_ERROR "${p} does not load the Mac OS substitute as a shared library:\n${out}")
  endif()
endforeach()
