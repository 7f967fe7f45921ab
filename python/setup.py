# Packs the built Python module, the library and its camera-log stand-in into a wheel
# (scripts/wheel.sh lays out the folder this stands in and runs it, without the network):
#   ROICALC_VERSION=1.0.0 python3 -m build --wheel --no-isolation FOLDER
import os

from setuptools import Distribution, setup


class BinaryDistribution(Distribution):
    """The package holds compiled code for this platform and Python."""

    def has_ext_modules(self):
        return True


setup(
    name="roicalc",
    version=os.environ["ROICALC_VERSION"],
    description="The region-of-interest calculator of libkeln.pmx.roi.calculator, "
                "exact to the device, over numpy arrays",
    packages=["roicalc"],
    package_data={"roicalc": ["*.so", "*.pyi", "py.typed"]},
    install_requires=["numpy"],
    python_requires=">=3.9",
    distclass=BinaryDistribution,
    zip_safe=False,
)
