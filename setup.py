"""Builds the Python package korvex with the project's CMake (see pyproject.toml).

The package's Python files (python/korvex/, with py.typed and the engine's
type stub) are setuptools' own; its compiled engine korvex._korvex is the
CMake target korvex_python, whose shared object goes where setuptools puts a
compiled module, so that a wheel, pip's record and `pip uninstall` know all.  setuptools' own files (its build and
egg-info directories) go to build-pip/, apart from the CMake build
directories of the tree.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = pathlib.Path(__file__).resolve().parent
SETUPTOOLS_DIR = "build-pip"


def project_version():
    """The version of the CMake project, which the module reports as korvex.__version__."""
    text = (SOURCE / "CMakeLists.txt").read_text()
    found = re.search(r"project\(\s*korvex\s+VERSION\s+([0-9.]+)", text)
    if not found:
        sys.exit("setup.py: no project(korvex VERSION ...) in CMakeLists.txt")
    return found.group(1)


class CMakeModule(Extension):
    def __init__(self, name, target):
        super().__init__(name, sources=[])
        self.target = target


class BuildWithCMake(build_ext):
    def build_extension(self, ext):
        if shutil.which("cmake") is None:
            sys.exit("setup.py: cmake is needed to build korvex (Debian: bash scripts/setup.sh)")
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        generator = ["-G", "Ninja"] if shutil.which("ninja") and not (build / "Makefile").exists() else []
        configure = ["cmake", "-S", str(SOURCE), "-B", str(build), *generator, "-DCMAKE_BUILD_TYPE=Release",
                     "-DKORVEX_PYTHON=ON", "-DKORVEX_TESTS=OFF", "-DKORVEX_BENCH=OFF",
                     f"-DPython3_EXECUTABLE={sys.executable}"]
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", ext.target, "korvex", "-j", jobs], check=True)
        package, _, module = ext.name.rpartition(".")
        built_dir = build / "python" / package
        built = sorted(built_dir.glob(module + ".*" + (".so" if os.name != "nt" else ".pyd")))
        if len(built) != 1:
            sys.exit(f"setup.py: expected one module {module} in {built_dir}, found {built}")
        destination = pathlib.Path(self.get_ext_fullpath(ext.name))
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], destination)
        # The korvex command beside it, for `python -m korvex`.
        command = destination.parent / "bin" / "korvex"
        command.parent.mkdir(exist_ok=True)
        shutil.copy2(build / "korvex", command)


(SOURCE / SETUPTOOLS_DIR).mkdir(exist_ok=True)
setup(
    version=project_version(),
    packages=["korvex"],
    package_dir={"korvex": "python/korvex"},
    package_data={"korvex": ["py.typed", "*.pyi"]},
    ext_modules=[CMakeModule("korvex._korvex", target="korvex_python")],
    cmdclass={"build_ext": BuildWithCMake},
    options={"build": {"build_base": SETUPTOOLS_DIR}, "egg_info": {"egg_base": SETUPTOOLS_DIR}},
    zip_safe=False,
)
