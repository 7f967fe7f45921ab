#!/usr/bin/env python3
"""Runs an arm64 program against the Android-target artifact instead of the library it
was linked with: glibc's loader (under qemu-aarch64) loads the Android .so, which needs
no C library, with liblog.so resolving to Debian's arm64 liblog and the camera log
library to the arm64 stand-in.

  run_with_artifact.py ARTIFACT STANDIN_DIR LIBLOG_DIR -- EMULATOR... PROGRAM [ARGS...]

Exits 77 (skipped) when the artifact has not been built (preset android-arm64). Before
running, asks the loader which file it maps, and fails unless it is the artifact.
"""
import os
import subprocess
import sys


def main():
    split = sys.argv.index("--")
    artifact, standin_dir, liblog_dir = sys.argv[1:split]
    command = sys.argv[split + 1:]
    if not os.path.exists(artifact):
        print(f"skipped: {artifact} is not built (preset android-arm64)")
        return 77
    path = os.pathsep.join([os.path.dirname(os.path.abspath(artifact)), standin_dir, liblog_dir])

    # The guest's loader gets the variables: under qemu through -E, so that qemu's own
    # loader on the build machine is not affected.
    def with_env(**variables):
        if os.path.basename(command[0]).startswith("qemu-"):
            options = [x for name, value in variables.items() for x in ("-E", f"{name}={value}")]
            return command[:1] + options + command[1:], dict(os.environ)
        return command, dict(os.environ, **variables)

    trace_command, trace_env = with_env(LD_LIBRARY_PATH=path, LD_TRACE_LOADED_OBJECTS="1")
    trace = subprocess.run(trace_command, env=trace_env, capture_output=True, text=True)
    mapped = [line.split("=>")[1].split("(")[0].strip() for line in trace.stdout.splitlines()
              if "libkeln.pmx.roi.calculator.so =>" in line]
    if [os.path.realpath(m) for m in mapped] != [os.path.realpath(artifact)]:
        print(f"FAIL: the loader maps {mapped or 'nothing'} for the calculator, "
              f"not {artifact}\n{trace.stdout}{trace.stderr}")
        return 1
    sys.stdout.flush()
    run_command, run_env = with_env(LD_LIBRARY_PATH=path)
    os.execvpe(run_command[0], run_command, run_env)


if __name__ == "__main__":
    sys.exit(main())
