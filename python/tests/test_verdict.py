"""The verdict from the cell's uncertainties in the Python module: s.u.s
written in text values, su= as six s.u.s or a covariance, alpha=, the
Verdict and the candidates' fits, analyse_many's verdict and p columns, and
agreement with the korvex command."""

import json
import math
import subprocess

import pytest

import korvex

# A pseudo-tetragonal cell: metrical tP at these s.u.s, orthorhombic at s.u.s
# ten times smaller.
AT_SU = ("5.4307(3)", "5.4316(3)", "7.6802(5)", "90.001(9)", "89.999(9)", "90.001(9)")
TENTH = ("5.43070(3)", "5.43160(3)", "7.68020(5)", "90.0010(9)", "89.9990(9)", "90.0010(9)")
VALUES = (5.4307, 5.4316, 7.6802, 90.001, 89.999, 90.001)
SU = (0.0003, 0.0003, 0.0005, 0.009, 0.009, 0.009)


def test_written_su_and_su_argument_give_the_same_verdict():
    written = korvex.analyse(AT_SU)
    given = korvex.analyse(VALUES, su=SU)
    covariance = korvex.analyse(VALUES, su=[[SU[i] ** 2 if i == j else 0.0 for j in range(6)] for i in range(6)])
    for a in (written, given, covariance):
        assert a.verdict.lattice == "tP"
        assert a.verdict.by == "uncertainties"
        assert a.verdict.dof == 4
        assert a.verdict.p == pytest.approx(written.verdict.p, rel=1e-9)
        assert a.input.su == pytest.approx(SU, rel=1e-12)
    assert 0.01 <= written.verdict.p <= 1
    assert written.verdict.cell[0] == pytest.approx(written.verdict.cell[1], rel=1e-14)
    assert written.verdict.cell[3:] == (90.0, 90.0, 90.0)
    assert written.verdict.su[3:] == (0.0, 0.0, 0.0)
    tenth = korvex.analyse(TENTH)
    assert tenth.verdict.lattice == "oP"
    assert [c.p for c in tenth.candidates if c.lattice == "tP"][0] < 0.01
    # alpha decides: above the tP p it is rejected.
    assert korvex.analyse(AT_SU, alpha=min(0.99, written.verdict.p * 1.01)).verdict.lattice != "tP"


def test_without_su_nothing_is_judged_by_uncertainties():
    a = korvex.analyse(VALUES)
    assert a.verdict.by == "tolerance"
    assert a.verdict.p is None and a.verdict.su is None and a.input.su is None
    assert all(c.p is None and c.chi2 is None and c.constrained_cell is None for c in a.candidates)
    d = a.to_dict()
    assert d["verdict"]["by"] == "tolerance"
    assert d["input"]["su"] is None


@pytest.mark.parametrize("su", [(1,) * 5, "0.1", ((1, 2, 3, 4, 5, 6),) * 5, (-1, 1, 1, 1, 1, 1),
                                (math.nan,) * 6, [[1.0] * 6] * 6])
def test_bad_su_raises(su):
    with pytest.raises((ValueError, TypeError)):
        korvex.analyse(VALUES, su=su)


@pytest.mark.parametrize("alpha", [0, 1, -0.5, 2])
def test_alpha_out_of_range(alpha):
    with pytest.raises(ValueError, match="alpha"):
        korvex.analyse(VALUES, alpha=alpha)


def test_text_value_that_is_no_number():
    with pytest.raises(ValueError, match="is not a number"):
        korvex.analyse(("5.4(3x)", 5, 5, 90, 90, 90))


def test_to_dict_is_the_json_of_the_command(korvex_command):
    a = korvex.analyse(AT_SU)
    assert a.to_dict() == json.loads(a.to_json())
    run = subprocess.run([korvex_command, "cell", *AT_SU, "--json"], capture_output=True, text=True, check=True)
    assert json.loads(run.stdout) == a.to_dict()
    single = korvex.analyse(AT_SU, precision="single")
    assert single.to_dict() == json.loads(single.to_json())


def test_analyse_many_verdict_and_p_columns():
    np = pytest.importorskip("numpy")
    cells = np.array([VALUES, VALUES, (5, 5, 5, 90, 90, 90)])
    su = np.array([SU, np.array(SU) / 10, (1e-3, 1e-3, 1e-3, 0.01, 0.01, 0.01)])
    many = korvex.analyse_many(cells, su=su, threads=2)
    assert list(many.verdict) == ["tP", "oP", "cP"]
    for i in range(3):
        one = many[i]
        assert one.verdict.lattice == many.verdict[i]
        assert one.verdict.p == many.p[i]
    plain = korvex.analyse_many(cells)
    assert list(plain.verdict) == ["tP", "tP", "cP"]
    assert np.isnan(plain.p).all()
    with pytest.raises(ValueError, match="su"):
        korvex.analyse_many(cells, su=su[:2])
