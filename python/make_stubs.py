"""Writes the module's type stubs: the template's text, with the four conversions' stubs in
place of its @CONVERSIONS@ line, each conversion's keywords, their types and which have
defaults taken from the table of parameters, as the module itself makes its functions.

    make_stubs.py TEMPLATE OUT      (with the built roicalc importable)
"""
import os
import sys

# The built package, not the source folder beside this script.
_here = os.path.dirname(os.path.abspath(__file__))
sys.path = [p for p in sys.path if os.path.abspath(p or ".") != _here]
import roicalc  # noqa: E402

TYPES = {"size": "Size", "region": "Region", "number": "float", "point": "Point", "bool": "bool"}


def stub(name):
    rows = [r for r in roicalc._roicalc.parameters() if name in r["conversions"]]
    words = ["rects: Rects"]
    for r in rows:
        kind = TYPES[r["form"]]
        if r["presence"] == "optional":
            words.append(f"{r['keyword']}: Optional[{kind}] = ...")
        elif r["presence"] == "required":
            words.append(f"{r['keyword']}: {kind}")
        else:
            words.append(f"{r['keyword']}: {kind} = ...")
    words += ["*", "lines: bool = ..."]
    return f"def {name}({', '.join(words)}) -> Result: ..."


def main():
    template, out = sys.argv[1:3]
    text = open(template).read()
    stubs = "\n".join(stub(name) for name in ("check", "zoom", "scale", "crop"))
    if "@CONVERSIONS@" not in text:
        print(f"make_stubs: {template} has no @CONVERSIONS@ line", file=sys.stderr)
        return 2
    try:
        with open(out, "w") as f:
            f.write(text.replace("@CONVERSIONS@", stubs))
    except OSError as e:
        print(f"make_stubs: cannot write {out}: {e}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
