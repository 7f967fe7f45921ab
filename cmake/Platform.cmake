# The two log facilities the calculator imports.
#
# On Android (an NDK build) the platform's liblog and the device's camera log library are
# linked. The freestanding Android-target build links stubs of both. Elsewhere Debian's
# liblog (android-liblog-dev) and the project's own stand-in for the camera log library
# take their place.
#
# Result: the targets roi::log (Android's log library) and roi::camera_log, and on a
# development host ROI_LIBLOG_DIR, the folder of Debian's liblog (outside the loader's
# default path, so whatever runs installed needs it as a run path).

if(ANDROID)
  find_library(log-lib log REQUIRED)
  add_library(roi::log UNKNOWN IMPORTED)
  set_target_properties(roi::log PROPERTIES IMPORTED_LOCATION "${log-lib}")

  set(KELN_CAMERA_LOG_LIBRARY "" CACHE FILEPATH
      "Path of the device's camera log library, libkeln.quelm.log.so")
  if(NOT KELN_CAMERA_LOG_LIBRARY)
    message(FATAL_ERROR "Set KELN_CAMERA_LOG_LIBRARY to the device's libkeln.quelm.log.so")
  endif()
  add_library(roi::camera_log SHARED IMPORTED)
  set_target_properties(roi::camera_log PROPERTIES
    IMPORTED_LOCATION "${KELN_CAMERA_LOG_LIBRARY}"
    IMPORTED_NO_SONAME FALSE)
elseif(ROI_ANDROID_FREESTANDING)
  # Android target without an NDK: link stubs of liblog.so and of the camera log library,
  # built here for the same target; Debian's <android/log.h> needs no C library.
  find_path(ANDROID_LOG_INCLUDE_DIR android/log.h PATHS /usr/include/android REQUIRED
            NO_CMAKE_SYSTEM_PATH NO_CMAKE_FIND_ROOT_PATH)
  add_subdirectory(${PROJECT_SOURCE_DIR}/standins/androidLog ${PROJECT_BINARY_DIR}/standins/androidLog)
  add_library(roi::log ALIAS android_log_stub)
  add_subdirectory(${PROJECT_SOURCE_DIR}/standins/cameraLog ${PROJECT_BINARY_DIR}/standins/cameraLog)
  add_library(roi::camera_log ALIAS camera_log_standin)
elseif(EMSCRIPTEN)
  # WebAssembly has no liblog: a working stand-in for what the project uses, and the
  # camera log stand-in, both built for it. emcc must not search /usr/include itself (its
  # glibc headers break the build): a folder of its own links to just the headers needed.
  set(ROI_WASM_INCLUDE_DIR ${PROJECT_BINARY_DIR}/wasm-include)
  file(MAKE_DIRECTORY ${ROI_WASM_INCLUDE_DIR})
  foreach(_header /usr/include/android/android /usr/include/CLI)
    get_filename_component(_name ${_header} NAME)
    if(NOT EXISTS ${ROI_WASM_INCLUDE_DIR}/${_name})
      file(CREATE_LINK ${_header} ${ROI_WASM_INCLUDE_DIR}/${_name} SYMBOLIC)
    endif()
  endforeach()
  set(ANDROID_LOG_INCLUDE_DIR ${ROI_WASM_INCLUDE_DIR})
  add_subdirectory(${PROJECT_SOURCE_DIR}/standins/androidLog ${PROJECT_BINARY_DIR}/standins/androidLog)
  add_library(roi::log ALIAS android_log_standin)
  add_subdirectory(${PROJECT_SOURCE_DIR}/standins/cameraLog ${PROJECT_BINARY_DIR}/standins/cameraLog)
  add_library(roi::camera_log ALIAS camera_log_standin)
else()
  find_path(ANDROID_LOG_INCLUDE_DIR android/log.h PATHS /usr/include/android REQUIRED
            NO_CMAKE_SYSTEM_PATH)
  find_library(ANDROID_LOG_LIBRARY log
               PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android REQUIRED
               NO_CMAKE_SYSTEM_PATH NO_DEFAULT_PATH)
  get_filename_component(ROI_LIBLOG_DIR ${ANDROID_LOG_LIBRARY} DIRECTORY)
  add_library(roi::log SHARED IMPORTED)
  set_target_properties(roi::log PROPERTIES
    IMPORTED_LOCATION "${ANDROID_LOG_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${ANDROID_LOG_INCLUDE_DIR}")

  add_subdirectory(${PROJECT_SOURCE_DIR}/standins/cameraLog ${PROJECT_BINARY_DIR}/standins/cameraLog)
  add_library(roi::camera_log ALIAS camera_log_standin)
endif()
