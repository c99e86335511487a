"""The module as a whole: import, documentation, type stub, representations, install."""

import ast
import doctest
import os
import pathlib
import pydoc
import re
import subprocess
import sys

import korvex

STUB = pathlib.Path(__file__).resolve().parents[1] / "korvex.pyi"


def public_names(namespace):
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


def stub_contents():
    tree = ast.parse(STUB.read_text())
    functions, classes = {}, {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            functions[node.name] = [a.arg for a in node.args.args]
        elif isinstance(node, ast.ClassDef) and not node.name.startswith("_"):  # not the stub's own protocols
            classes[node.name] = {n.name for n in node.body if isinstance(n, ast.FunctionDef)
                                  and not n.name.startswith("_")}
    return functions, classes


def test_the_type_stub_names_what_the_module_has():
    functions, classes = stub_contents()
    assert set(functions) | set(classes) == public_names(korvex)
    for name, members in classes.items():
        assert members == public_names(getattr(korvex, name)), name
    for name, parameters in functions.items():
        signature = getattr(korvex, name).__doc__.splitlines()[0]
        assert re.findall(r"(\w+):", signature.split("->")[0]) == parameters, name


def test_the_version_is_that_of_the_command(korvex_command):
    run = subprocess.run([korvex_command, "--version"], capture_output=True, text=True, check=True)
    assert run.stdout.split() == ["korvex", korvex.__version__]
    assert re.fullmatch(r"\d+\.\d+\.\d+", korvex.__version__)
    assert "__version__: str" in STUB.read_text()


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


def test_install_puts_the_module_and_its_stub_under_the_prefix_where_the_interpreter_finds_them(tmp_path):
    # DESTDIR keeps whatever goes astray inside tmp_path too.
    build = pathlib.Path(korvex.__file__).resolve().parents[1]
    subprocess.run(["cmake", "--install", str(build), "--component", "python", "--prefix", "/kx-prefix"],
                   env={**os.environ, "DESTDIR": str(tmp_path)}, check=True, capture_output=True)
    installed = [p for p in tmp_path.rglob("korvex*") if p.is_file()]
    assert {p.suffix for p in installed} == {".so", ".pyi"}
    directory = installed[0].parent
    assert directory.relative_to(tmp_path / "kx-prefix").parts[:1] == ("lib",)
    run = subprocess.run(
        [sys.executable, "-c", "import korvex; print(korvex.__file__)"], cwd=tmp_path, capture_output=True,
        text=True, check=True, env={**os.environ, "PYTHONPATH": str(directory)})
    assert pathlib.Path(run.stdout.strip()).parent == directory
