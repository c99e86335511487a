"""Results as values: pickled, copied, compared and hashed through their
data; the functions pickle by reference, so that a process pool or a
cluster can run them; the package without numpy; keywords by name."""

import copy
import json
import inspect
import multiprocessing
import os
import pickle
import subprocess
import sys

import numpy as np
import pytest

import korvex

CELLS = [(5, 5, 5, 90, 90, 90.5), (5.4307, 5.4307, 5.4307, 90, 90, 90), (3.3, 4.1, 5.2, 80, 95, 101),
         (7.1, 7.1, 12.3, 90, 90, 120)]


def every_kind_of_result(sample_path):
    """One of each result type, the parts inside them among them."""
    analysis = korvex.analyse((6.0, 6.6, 8.0, 90, 101, 90), "C", supercells=2, su=[0.01] * 6)
    columns = korvex.analyse_many(CELLS, candidates=True, su=[[0.001] * 6] * len(CELLS))
    grouping = korvex.group(sample_path)
    record = next(korvex.read_summary(sample_path))
    results = [analysis, columns, grouping, grouping[0], record, next(korvex.analyse_summary(sample_path))]
    results += [analysis.input, analysis.reduced, analysis.verdict, analysis.character, analysis.axes[0],
                analysis.passes[0], analysis.candidates[0], analysis.derived[0]]
    results += [part for candidate in analysis.candidates for part in candidate.monoclinic or ()]
    return results


def test_every_result_pickles_and_copies_to_an_equal_value(sample_path):
    results = every_kind_of_result(sample_path)
    assert {type(r).__name__ for r in results} >= {"Analysis", "AnalysisColumns", "Candidate", "Group",
                                                   "SummaryRecord", "MonoclinicSetting", "DerivedLattice"}
    for result in results:
        for again in (pickle.loads(pickle.dumps(result)), copy.deepcopy(result), copy.copy(result)):
            assert type(again) is type(result) and again == result, type(result).__name__
            assert repr(again) == repr(result)
    analysis = results[0]
    again = pickle.loads(pickle.dumps(analysis))
    assert again.to_json() == analysis.to_json() and again.to_dict() == analysis.to_dict()
    columns = pickle.loads(pickle.dumps(results[1]))
    assert columns[2] == korvex.analyse_many(CELLS, candidates=True, su=[[0.001] * 6] * len(CELLS))[2]


@pytest.mark.parametrize("command_text", [
    '{"title":"a:90.0,b\\"]90.0}","cell":[90,-0,1.5e+20,7.25,null],"n":[7,-3],"ok":true,"no":false}',
    '{"title":"\\u00e9 \\ud83d\\ude00 \\ud800 \\t\\n\\\\ 90","é":"ü","empty":{},"none":[]}',
    '{"deep":[[[1,2.5],[]],{"a":{"b":[-0.001,1e-300,-2]}}],"big":123456789012345678901234567890}',
])
def test_the_data_of_a_result_reads_as_json_with_its_reals_as_floats(command_text):
    """A data text, its whole reals written with their point, gives the JSON
    text of the command back, and json.loads's objects with floats for reals."""
    reals = {"cell", "b"}
    data = command_text.replace("[90,-0,", "[90.0,-0.0,")
    assert korvex._korvex.json_of_data(data) == command_text
    expected = json.loads(command_text)
    members = korvex._korvex.members(data)
    assert members == expected and json.dumps(members) == json.dumps(json.loads(data))
    for name in reals & members.keys():
        assert all(type(x) is float for x in members[name] if x is not None)
    with pytest.raises(ValueError):
        korvex._korvex.members(data[:-1])


def test_results_compare_by_value_and_hash_where_their_contents_do(sample_path):
    one, two = korvex.analyse(CELLS[0]), korvex.analyse(CELLS[0])
    assert one == two and hash(one) == hash(two) and len({one, two}) == 1
    assert one != korvex.analyse(CELLS[1]) and one != korvex.analyse(CELLS[0], candidates=False)
    assert one.candidates == two.candidates and hash(one.candidates) == hash(two.candidates)
    records = list(korvex.read_summary(sample_path))
    assert records == list(korvex.read_summary(sample_path)) and len(set(records)) == len(records)
    groups = korvex.group(sample_path)
    assert groups == korvex.group(sample_path) and hash(groups[0]) == hash(korvex.group(sample_path)[0])
    columns = korvex.analyse_many(CELLS)
    assert columns == korvex.analyse_many(CELLS) and columns != korvex.analyse_many(CELLS, crit=1)
    with pytest.raises(TypeError):
        hash(columns)  # numpy columns are no hashable contents


@pytest.mark.parametrize("owner, name", [
    (lambda: korvex.analyse(CELLS[0]), "lattice"),
    (lambda: korvex.analyse(CELLS[0]).input, "cell"),
    (lambda: korvex.analyse(CELLS[0]).candidates[0], "lattice"),
    (lambda: korvex.analyse_many(CELLS), "lattice"),
    (lambda: korvex.group(CELLS), "groups"),
])
def test_results_are_immutable(owner, name):
    result = owner()
    with pytest.raises(AttributeError):
        setattr(result, name, "changed")
    with pytest.raises(AttributeError):
        result.new_member = 1


def test_the_functions_run_in_a_process_pool():
    for function in (korvex.analyse, korvex.analyse_many, korvex.group, korvex.analyse_summary):
        assert pickle.loads(pickle.dumps(function)) is function
    with multiprocessing.get_context("spawn").Pool(2) as pool:
        pooled = pool.map(korvex.analyse, CELLS)
        many = pool.apply(korvex.analyse_many, (np.array(CELLS, dtype=float),))
    assert pooled == [korvex.analyse(cell) for cell in CELLS]
    assert many == korvex.analyse_many(np.array(CELLS, dtype=float))


BLOCK_NUMPY = """
import sys
class Blocker:
    def find_spec(self, name, path=None, target=None):
        if name == "numpy" or name.startswith("numpy."):
            raise ImportError("numpy is blocked")
sys.meta_path.insert(0, Blocker())
import korvex
assert korvex.analyse((5, 5, 5, 90, 90, 90.5)).lattice == "oC"
assert korvex.analyse((5, 5, 5, 90, 90, 90.5), su=[0.01] * 6).verdict.lattice
assert [r.status for r in korvex.analyse_summary(sys.argv[1])][0] == "analysed"
for call in (lambda: korvex.analyse_many([(5, 5, 5, 90, 90, 90)]), lambda: korvex.group(sys.argv[1])):
    try:
        call()
    except ModuleNotFoundError as error:
        print(error)
    else:
        raise SystemExit("no error without numpy")
assert "numpy" not in sys.modules
"""


def test_without_numpy_all_but_the_columns_work_and_the_columns_say_what_is_missing(sample_path):
    run = subprocess.run([sys.executable, "-c", BLOCK_NUMPY, str(sample_path)], capture_output=True, text=True,
                         env={**os.environ})
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert len(lines) == 2
    assert "korvex.analyse_many needs numpy" in lines[0] and "pip install 'korvex[numpy]'" in lines[0]
    assert "korvex.group needs numpy" in lines[1]


@pytest.mark.parametrize("function, arguments, wrong, meant", [
    (korvex.analyse, (CELLS[0],), "prec", "precision"),
    (korvex.analyse, (CELLS[0],), "supercell", "supercells"),
    (korvex.analyse_many, (CELLS,), "thread", "threads"),
    (korvex.group, (CELLS,), "lenght_tol", "length_tol"),
    (korvex.analyse_summary, ("x",), "Crit", "crit"),
])
def test_a_misspelt_keyword_names_itself_and_the_one_meant(function, arguments, wrong, meant):
    with pytest.raises(TypeError, match=f"unexpected keyword '{wrong}' \\(did you mean '{meant}'\\?\\)"):
        function(*arguments, **{wrong: 1})
    assert wrong not in inspect.signature(function).parameters and meant in inspect.signature(function).parameters
