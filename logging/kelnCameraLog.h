// What the library takes from the device's camera log library (libkeln.quelm.log.so):
// the camera log level and the function that turns a source path into the name printed
// at the start of every log line. The library only reads the level and never keeps it.
#ifndef KELN_CAMERA_LOG_H
#define KELN_CAMERA_LOG_H

// Camera log level. Debug lines are written only while it is 2 or less.
extern int gXURCtrlLogLevel __attribute__((visibility("default")));

// Returns a printable, NUL-terminated name for the source file at path.
__attribute__((visibility("default"))) const char* get_filename(const char* path);

#endif  // KELN_CAMERA_LOG_H
