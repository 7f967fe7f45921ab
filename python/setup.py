# Packs the built Python module, the library and its camera-log stand-in into a wheel
# (scripts/wheel.sh lays out the folder this stands in and runs it, without the network):
#   ROICALC_VERSION=1.0.0 python3 -m build --wheel --no-isolation FOLDER
import io
import os

from setuptools import Distribution, setup

# What the module loads from the system besides numpy, as Debian names the packages:
# Android's liblog (the calculator's log lines) and libarchive (replay's containers).
REQUIRES_EXTERNAL = ["android-liblog", "libarchive13"]


class BinaryDistribution(Distribution):
    """The package holds compiled code for this platform and Python, and needs system
    libraries that its metadata names (Requires-External, which setuptools does not
    write: added among the metadata's fields, before its body)."""

    def __init__(self, attrs=None):
        super().__init__(attrs)
        meta = self.metadata
        write = type(meta).write_pkg_file

        def write_pkg_file(file):
            text = io.StringIO()
            write(meta, text)
            head, blank, body = text.getvalue().partition("\n\n")
            fields = "".join(f"Requires-External: {r}\n" for r in REQUIRES_EXTERNAL)
            file.write(head.rstrip("\n") + "\n" + fields + ("\n" + body if blank else ""))
        meta.write_pkg_file = write_pkg_file

    def has_ext_modules(self):
        return True


setup(
    name="roicalc",
    version=os.environ["ROICALC_VERSION"],
    description="The region-of-interest calculator of libkeln.pmx.roi.calculator, "
                "exact to the device, over numpy arrays",
    license="Apache-2.0",
    license_files=["LICENSE"],
    packages=["roicalc"],
    package_data={"roicalc": ["*.so", "*.pyi", "py.typed"]},
    install_requires=["numpy"],
    python_requires=">=3.9",
    distclass=BinaryDistribution,
    zip_safe=False,
)
