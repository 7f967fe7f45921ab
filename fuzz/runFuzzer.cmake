# Runs one fuzz target for ROI_FUZZ_SECONDS (read from the environment when ctest runs it,
# default 60) over a scratch copy of its corpus: new inputs go to the scratch folder, the
# seeds in the repo stay as they are, and a crash's input is kept beside its log.
#   cmake -DTARGET=... -DSEEDS=... -DWORK=... -P runFuzzer.cmake
set(_seconds "$ENV{ROI_FUZZ_SECONDS}")
if(_seconds STREQUAL "")
  set(_seconds 60)
endif()
get_filename_component(_name ${TARGET} NAME)
file(REMOVE_RECURSE ${WORK}/corpus-${_name})
file(MAKE_DIRECTORY ${WORK}/corpus-${_name})
set(_log ${WORK}/${_name}.log)
execute_process(
  COMMAND ${TARGET} ${WORK}/corpus-${_name} ${SEEDS} -max_total_time=${_seconds}
          -artifact_prefix=${WORK}/${_name}-
  RESULT_VARIABLE _status OUTPUT_FILE ${_log} ERROR_FILE ${_log})
file(STRINGS ${_log} _done REGEX "^Done [0-9]+ runs")
if(NOT _status EQUAL 0)
  file(STRINGS ${_log} _lines)
  list(LENGTH _lines _count)
  set(_from 0)
  if(_count GREATER 40)
    math(EXPR _from "${_count} - 40")
  endif()
  list(SUBLIST _lines ${_from} -1 _tail)
  list(JOIN _tail "\n" _tail)
  message(FATAL_ERROR "${_name} failed (exit ${_status}) within ${_seconds} s; see ${_log}\n${_tail}")
endif()
message(STATUS "${_name}: ${_done} (${_seconds} s)")
