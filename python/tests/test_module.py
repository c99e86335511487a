"""The package as a whole: import, documentation, types, representations, install."""

import doctest
import inspect
import os
import pathlib
import pydoc
import re
import subprocess
import sys

import pytest

import korvex



def public_names(namespace):
    if hasattr(namespace, "__all__"):
        return set(namespace.__all__)
    return {name for name in vars(namespace) if not name.startswith("_")}


def test_the_one_liner_of_the_issue_prints_the_lattice():
    run = subprocess.run(
        [sys.executable, "-c", "import korvex; print(korvex.analyse((5, 5, 5, 90, 90, 90.5)).lattice)"],
        capture_output=True, text=True, check=True, env={**os.environ})
    assert run.stdout == "oC\n"


def test_everything_public_is_documented():
    assert korvex.__doc__ and "analyse_summary" in korvex.__doc__
    for name in public_names(korvex):
        item = getattr(korvex, name)
        assert (item.__doc__ or "").strip(), name
        if isinstance(item, type):
            for member in public_names(item):
                assert (getattr(item, member).__doc__ or "").strip(), f"{name}.{member}"
    text = pydoc.render_doc(korvex, renderer=pydoc.plaintext)
    for name in ("analyse", "read_summary", "analyse_summary", "Analysis", "candidates", "to_dict"):
        assert name in text


def test_the_example_of_the_module_documentation_holds():
    finder, runner = doctest.DocTestFinder(), doctest.DocTestRunner()
    for test in finder.find(korvex.__doc__, "korvex", globs={}):
        runner.run(test)
    assert runner.summarize(verbose=False) == (0, 3)


def test_the_package_is_typed_inline():
    """mypy reads the package itself (py.typed): every public function and
    property says its types, and the signatures are those of the documentation."""
    package = pathlib.Path(korvex.__file__).parent
    assert (package / "py.typed").is_file()
    for name in korvex.__all__:
        item = getattr(korvex, name)
        if isinstance(item, type):
            if item.__module__ == "korvex._korvex":  # typed by the engine's stub
                continue
            for member, value in vars(item).items():
                if isinstance(value, property):
                    assert "return" in value.fget.__annotations__, f"{name}.{member}"
        elif callable(item):
            signature = inspect.signature(item)
            assert signature.return_annotation is not inspect.Signature.empty, name
            assert all(p.annotation is not inspect.Parameter.empty for p in signature.parameters.values()), name
    assert list(inspect.signature(korvex.analyse).parameters) == [
        "cell", "centring", "crit", "metr", "precision", "candidates", "supercells", "subcells", "su", "alpha",
        "monoclinic"]
    assert inspect.signature(korvex.analyse_many).parameters["threads"].default is None


def test_the_version_is_that_of_the_command(korvex_command):
    run = subprocess.run([korvex_command, "--version"], capture_output=True, text=True, check=True)
    assert run.stdout.split() == ["korvex", korvex.__version__]
    assert re.fullmatch(r"\d+\.\d+\.\d+", korvex.__version__)


def test_representations_are_readable(sample_path):
    result = korvex.analyse((5, 5, 5, 90, 90, 90.5))
    text = repr(result)
    assert text.startswith("Analysis(status='analysed', lattice='oC', metrical=True, fom=%r, cell=(7.04" % result.fom)
    single = repr(korvex.analyse((5, 5, 5, 90, 90, 90.5), precision="single"))
    assert single.endswith("cell=(7.0401473, 7.101854, 5.0, 90.0, 90.0, 90.0))")  # as their shortest decimals
    assert repr(result.passes[0]).startswith("Pass(axes=9, system=")
    assert repr(result.input) == "InputCell(centring='P', cell=(5.0, 5.0, 5.0, 90.0, 90.0, 90.5), volume=%r)" % (
        result.input.volume,)
    first = next(korvex.analyse_summary(sample_path))
    assert repr(first).startswith("Analysis(solution=1, title='Silicon standard, face-centred cubic', "
                                  "status='analysed', lattice='cF'")


def test_parts_compare_by_value():
    one, two = korvex.analyse((4.12, 4.12, 4.12, 90, 90, 90)), korvex.analyse((4.12, 4.12, 4.12, 90, 90, 90))
    assert one.passes == two.passes and one.input == two.input
    assert one.input != korvex.analyse((4.2, 4.2, 4.2, 90, 90, 90)).input


def test_install_puts_the_package_under_the_prefix_where_the_interpreter_finds_it(tmp_path):
    # DESTDIR keeps whatever goes astray inside tmp_path too.
    build = pathlib.Path(korvex.__file__).resolve().parents[2]
    subprocess.run(["cmake", "--install", str(build), "--component", "python", "--prefix", "/kx-prefix"],
                   env={**os.environ, "DESTDIR": str(tmp_path)}, check=True, capture_output=True)
    package = [p for p in tmp_path.rglob("korvex") if p.is_dir()]
    assert len(package) == 1 and (package[0] / "py.typed").is_file() and (package[0] / "__init__.py").is_file()
    assert {p.suffix for p in package[0].iterdir()} >= {".so", ".py", ".pyi", ".typed"}
    directory = package[0].parent
    assert directory.relative_to(tmp_path / "kx-prefix").parts[:1] == ("lib",)
    run = subprocess.run(
        [sys.executable, "-c", "import korvex; print(korvex.__file__, korvex.analyse((4, 4, 4, 90, 90, 90)).lattice)"],
        cwd=tmp_path, capture_output=True, text=True, check=True, env={**os.environ, "PYTHONPATH": str(directory)})
    file, lattice = run.stdout.split()
    assert pathlib.Path(file).parent == package[0] and lattice == "cP"


MYPY_USER = """
import korvex
result = korvex.analyse((5, 5, 5, 90, 90, 90.5), precision="single")
cell = result.cell
if cell is not None:
    a: float = cell[0]
for candidate in result.candidates or ():
    print(candidate.lattice.upper(), candidate.max_delta + 1.0, candidate.monoclinic)
columns = korvex.analyse_many([(5, 5, 5, 90, 90, 90)])
print(columns[0].lattice, len(columns[0:1]), korvex.group(columns.input)[0].related)
wrong: int = result.lattice
korvex.analyse((5, 5, 5, 90, 90, 90), precision="half")
"""


def test_mypy_checks_code_against_the_package_itself(tmp_path):
    """The package's own types hold together, and code that misuses it is caught."""
    pytest.importorskip("mypy")
    (tmp_path / "user.py").write_text(MYPY_USER)
    package_root = pathlib.Path(korvex.__file__).resolve().parents[1]
    run = subprocess.run([sys.executable, "-m", "mypy", "--no-incremental", "--cache-dir", str(tmp_path / "cache"),
                          "--ignore-missing-imports", "user.py"], cwd=tmp_path, capture_output=True, text=True,
                         env={**os.environ, "MYPYPATH": str(package_root)})
    errors = [line for line in run.stdout.splitlines() if ": error:" in line]
    assert [line.split(":")[1] for line in errors] == ["11", "12"], run.stdout
    assert "Optional[str]" in errors[0] and "precision" in errors[1]
