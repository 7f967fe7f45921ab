"""No source file of the tools (tools/) and the Python module (python/) over 600 lines, and
no function over 60: C++ by clang-tidy's readability-function-size over the build's compile
commands, Python by its own syntax tree, JavaScript by acorn's (Debian's node-acorn). The
browser screenshot script is left out (a script run by hand).

    check_sizes.py --source DIR --build DIR [--clang-tidy PATH] [--node PATH]

Exit status: 0 within the limits, 1 a file or function past one (each named, with its
place and size), 2 a tool that could not be run.
"""
import argparse
import ast
import concurrent.futures
import json
import os
import pathlib
import subprocess
import sys

MOST_LINES = 600
MOST_FUNCTION_LINES = 60
LEFT_OUT = {"tools/explorer/screenshot.py"}
SUFFIXES = {".cpp", ".h", ".py", ".js"}

# Every function of a JavaScript file, as "line count" lines, by acorn. The page's scripts
# are parts of one closure: each is read as a function's body.
JS_FUNCTIONS = r"""
const acorn = require("acorn");
const walk = require("acorn-walk");
const text = require("fs").readFileSync(process.argv[1], "utf8");
const ast = acorn.parse("(function(){\n" + text + "\n})", {ecmaVersion: "latest", locations: true,
                                                             allowReturnOutsideFunction: true});
const kinds = ["FunctionDeclaration", "FunctionExpression", "ArrowFunctionExpression"];
walk.full(ast, (node) => {
  if (!kinds.includes(node.type) || node.loc.start.line === 1) return;
  const name = node.id ? node.id.name : "(anonymous)";
  console.log(`${node.loc.start.line - 1} ${node.loc.end.line - node.loc.start.line + 1} ${name}`);
});
"""


def sources(root):
    for folder in ("tools", "python"):
        for path in sorted((root / folder).rglob("*")):
            relative = path.relative_to(root).as_posix()
            if (path.suffix in SUFFIXES and path.is_file() and relative not in LEFT_OUT
                    and "node_modules" not in path.parts):
                yield path, relative


def python_functions(path):
    for node in ast.walk(ast.parse(path.read_text(), str(path))):
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            yield node.lineno, node.end_lineno - node.lineno + 1, node.name


def js_functions(path, node):
    env = dict(os.environ, NODE_PATH="/usr/share/nodejs")
    out = subprocess.run([node, "-e", JS_FUNCTIONS, str(path)], capture_output=True, text=True,
                         env=env, timeout=120)
    if out.returncode != 0:
        raise RuntimeError(f"acorn could not read {path}: {out.stderr.strip()[:300]}")
    for line in out.stdout.splitlines():
        start, size, name = line.split(" ", 2)
        yield int(start), int(size), name


def cpp_functions(files, build, clang_tidy):
    """The functions clang-tidy finds past the limit, as (file, line, message)."""
    config = json.dumps({"CheckOptions": [
        {"key": "readability-function-size.LineThreshold", "value": MOST_FUNCTION_LINES}]})

    def tidy(path):
        out = subprocess.run([clang_tidy, "-p", str(build), "--quiet",
                              "--checks=-*,readability-function-size", f"--config={config}",
                              str(path)], capture_output=True, text=True, timeout=600)
        found = [line for line in out.stdout.splitlines()
                 if "note:" in line and "lines including" in line]
        if out.returncode != 0 and not found:
            raise RuntimeError(f"clang-tidy could not read {path}: {out.stderr.strip()[:300]}")
        return found

    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        for found in pool.map(tidy, files):
            yield from found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, type=pathlib.Path)
    parser.add_argument("--build", required=True, type=pathlib.Path)
    parser.add_argument("--clang-tidy", default="clang-tidy")
    parser.add_argument("--node", default="node")
    args = parser.parse_args()
    root = args.source.resolve()
    faults = []
    compiled = {pathlib.Path(c["file"]).resolve()
                for c in json.loads((args.build / "compile_commands.json").read_text())}
    cpp = []
    try:
        for path, relative in sources(root):
            lines = len(path.read_text(errors="replace").splitlines())
            if lines > MOST_LINES:
                faults.append(f"{relative}: {lines} lines (at most {MOST_LINES})")
            functions = (python_functions(path) if path.suffix == ".py"
                         else js_functions(path, args.node) if path.suffix == ".js" else ())
            for start, size, name in functions:
                if size > MOST_FUNCTION_LINES:
                    faults.append(f"{relative}:{start}: function {name} is {size} lines "
                                  f"(at most {MOST_FUNCTION_LINES})")
            if path.suffix == ".cpp" and path.resolve() in compiled:
                cpp.append(path)
        if not cpp:
            raise RuntimeError(f"no source of tools/ or python/ in {args.build}'s compile commands")
        faults += list(cpp_functions(cpp, args.build, args.clang_tidy))
    except (OSError, RuntimeError, subprocess.SubprocessError, SyntaxError) as e:
        print(f"check_sizes: {e}", file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    print(f"{len(cpp)} C++ sources read by clang-tidy; {len(faults)} past the limits")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
