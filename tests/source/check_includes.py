"""The tool's folders face one way: each may include the headers of its own folder and of
those before it (io, call, picture, replay, cli), never of one after it; the library's own
headers and the shared kit stand below them all. Within replay/, its rooms (the reading of
logs, the assembling, the verifying, the reporting) do not include the loop that runs them
(replay.h) or the opening of files (logInput.h).

    check_includes.py --source DIR

Exit status: 0 none faces the wrong way, 1 an include that does (each named, with its place).
"""
import argparse
import pathlib
import re
import sys

ORDER = ["io", "call", "picture", "replay", "cli"]
# The loop and what opens the files: included by cli/ and by replay's loop alone.
LOOP = {"replay.h", "logInput.h"}
LOOP_FILES = {"replay.cpp", "replayJobs.cpp", "logInput.cpp", "replay.h", "logInput.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, type=pathlib.Path)
    args = parser.parse_args()
    tool = args.source / "tools" / "roicalc"
    folder_of = {}
    for folder in ORDER:
        for header in (tool / folder).glob("*.h"):
            folder_of[header.name] = folder
    faults = []
    checked = 0
    for folder in ORDER:
        for path in sorted((tool / folder).glob("*.[ch]*")):
            text = path.read_text()
            for match in INCLUDE.finditer(text):
                name = match.group(1)
                line = text.count("\n", 0, match.start()) + 1
                checked += 1
                where = f"tools/roicalc/{folder}/{path.name}:{line}"
                other = folder_of.get(name)
                if other is not None and ORDER.index(other) > ORDER.index(folder):
                    faults.append(f"{where}: includes {other}/{name}, which stands above "
                                  f"{folder}/")
                if folder == "replay" and name in LOOP and path.name not in LOOP_FILES:
                    faults.append(f"{where}: a room of replay includes the loop's {name}")
    for fault in faults:
        print(fault)
    print(f"{checked} includes read; {len(faults)} face the wrong way")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
