# The shipped library held to its checked-in ABI description (abi/), made by libabigail's
# abidw from the debug twin: its functions, their parameter types and the records'
# fields and sizes. abidiff compares the build's twin with it; any change to an exported
# function, a record or the set of exports fails abi.baseline.
#
# A change meant to be made is recorded with
#   cmake --build --preset android-arm64 --target abi_baseline
# which rewrites the description in the source tree, to be committed with the change.
find_program(ROI_ABIDW abidw REQUIRED)
find_program(ROI_ABIDIFF abidiff REQUIRED)
set(ROI_ABI_BASELINE ${PROJECT_SOURCE_DIR}/abi/libkeln.pmx.roi.calculator.abi)
set(_check ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/abi/check_abi_baseline.py
           --abidiff ${ROI_ABIDIFF} ${ROI_ABI_BASELINE})

add_test(NAME abi.baseline COMMAND ${_check} $<TARGET_FILE:keln_roi_calculator>.debug)

# No paths of this checkout in the description, and no source locations: a moved line is
# no ABI change.
add_custom_target(abi_baseline
  COMMAND ${ROI_ABIDW} --no-corpus-path --no-comp-dir-path --no-show-locs
          --out-file ${ROI_ABI_BASELINE} $<TARGET_FILE:keln_roi_calculator>.debug
  DEPENDS keln_roi_calculator
  COMMENT "Writing the ABI baseline abi/libkeln.pmx.roi.calculator.abi"
  VERBATIM)

# Libraries that break the ABI on purpose, to show that abi.baseline catches each kind of
# change: the calculator's own source with one edit, built as the artifact is. They stay
# in this build tree and are never installed or shipped.
#   roi_abi_mutant(NAME EXPECT TEXT [HEADER FROM TO] [SOURCE FROM TO] [APPEND CODE])
function(roi_abi_mutant name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXPECT;APPEND" "HEADER;SOURCE")
  set(_src ${PROJECT_SOURCE_DIR}/utils/roiCalculator)
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/abi-mutants/${name})
  foreach(_file header source)
    string(TOUPPER ${_file} _key)
    if(_file STREQUAL header)
      file(READ ${_src}/roiCalculator.h _text)
    else()
      file(READ ${_src}/roiCalculator.cpp _text)
    endif()
    if(arg_${_key})
      list(GET arg_${_key} 0 _from)
      list(GET arg_${_key} 1 _to)
      string(FIND "${_text}" "${_from}" _at)
      if(_at EQUAL -1)
        message(FATAL_ERROR "ABI mutant ${name}: '${_from}' is not in the ${_file} any more")
      endif()
      string(REPLACE "${_from}" "${_to}" _text "${_text}")
    endif()
    if(_file STREQUAL source)
      string(APPEND _text "${arg_APPEND}")
    endif()
    set(_${_file} "${_text}")
  endforeach()
  # The edited header sits beside the edited source, so that the source's own include
  # finds it before the real one.
  file(GENERATE OUTPUT ${_dir}/roiCalculator.h CONTENT "${_header}")
  file(GENERATE OUTPUT ${_dir}/roiCalculator.cpp CONTENT "${_source}")

  set(_target roi_abi_mutant_${name})
  add_library(${_target} SHARED ${_dir}/roiCalculator.cpp)
  set_target_properties(${_target} PROPERTIES
    OUTPUT_NAME keln.pmx.roi.calculator
    LIBRARY_OUTPUT_DIRECTORY ${_dir}/lib
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINKER_LANGUAGE C)
  target_include_directories(${_target} PRIVATE ${_src} ${PROJECT_SOURCE_DIR}/logging)
  # An edited record leaves the source's brace initializers short of a field or narrowing
  # into it: a fixture's warnings are not the library's.
  target_compile_options(${_target} PRIVATE ${ROI_FP_FLAGS} -fno-exceptions -fno-rtti -g -w
                         -Wno-c++11-narrowing)
  target_link_options(${_target} PRIVATE -nostartfiles -Wl,--no-undefined)
  target_link_libraries(${_target} PRIVATE roi::log roi::camera_log)
  add_test(NAME abi.baseline_catches_${name}
           COMMAND ${_check} $<TARGET_FILE:${_target}> --expect-change ${arg_EXPECT})
endfunction()

roi_abi_mutant(record_field_added EXPECT "reserved"
  HEADER "    int32_t bottom;\n};" "    int32_t bottom;\n    int32_t reserved;\n};")
roi_abi_mutant(parameter_type_changed EXPECT "double"
  HEADER "float zoomRatio);" "double zoomRatio);"
  SOURCE "float zoomRatio) {" "double zoomRatio) {")
roi_abi_mutant(export_added EXPECT "roiCalculatorVersion"
  APPEND "\nextern \"C\" KELN_ROI_EXPORT int roiCalculatorVersion() { return 2; }\n")
# A change that leaves every mangled name as it was: only the debug info shows it.
roi_abi_mutant(record_field_type_changed EXPECT "from int32_t to uint32_t"
  HEADER "struct _tagKelnSize {\n    int32_t width;" "struct _tagKelnSize {\n    uint32_t width;")
