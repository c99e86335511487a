"""Summary files: their records, and their analysis from several threads."""

import codecs
import errno
import faulthandler
import fcntl
import json
import os
import random
import struct
import subprocess
import termios
import threading
import time
import tty

import pytest

import korvex
from conftest import command_json


def test_a_record_has_every_field(sample_path):
    first = next(iter(korvex.read_summary(sample_path)))
    assert (first.line, first.i20, first.merit, first.volume, first.v_over_v1, first.centring) == (
        1, 20, "  187.4 ", 160.165, 1.0, "F")
    assert (first.program, first.date, first.time, first.pedigree) == ("ZRSCAN      ", "14Nov26", "09:12:44", "A1     ")
    assert first.cell == (5.4307, 5.4307, 5.4307, 90.0, 90.0, 90.0)
    assert first.powder == (339.0692, 339.0692, 339.0692, -0.0, -0.0, -0.0)
    assert first.title == "Silicon standard, face-centred cubic".ljust(80)
    assert repr(first).startswith("SummaryRecord(line=1, centring='F', cell=(5.4307, ")


def test_records_come_in_file_order_with_their_titles(sample_path):
    records = list(korvex.read_summary(str(sample_path)))
    analyses = list(korvex.analyse_summary(str(sample_path).encode()))
    assert [r.line for r in records] == list(range(1, 17))
    assert [a.title for a in analyses] == [r.title.rstrip() for r in records]
    assert [a.input.cell[0] for a in analyses] == [r.cell[0] for r in records]


def test_an_unreadable_record_is_reported_and_reading_goes_on(sample_path, tmp_path):
    lines = sample_path.read_text().splitlines()
    path = tmp_path / "BAD.SUM"
    path.write_text("\n".join([lines[0], lines[1][:30] + "?" * 40, lines[2]]) + "\n")
    records = korvex.read_summary(path)
    assert next(records).line == 1
    with pytest.raises(ValueError, match="line 2"):
        next(records)
    assert next(records).line == 3
    with pytest.raises(StopIteration):
        next(records)
    analyses = list(korvex.analyse_summary(path))
    assert [(a.solution, a.status) for a in analyses] == [(1, "analysed"), (2, "unreadable"), (3, "analysed")]
    assert analyses[1].line == 2 and analyses[1].input is None and analyses[1].lattice is None
    assert "unreadable" in repr(analyses[1])


def test_one_record_does_not_end_the_analyses(sample_path, tmp_path):
    """A cell of 1e60 Angstrom once raised out of the writing of its
    monoclinic settings, for its candidates and its dictionary; now every
    record is analysed, and every part of every result can be read."""
    first = sample_path.read_text().splitlines()[0]
    huge = first.replace("   5.4307   5.4307   5.4307", "   1.0E60   1.0E60   1.0E60")
    assert huge != first
    path = tmp_path / "HUGE.SUM"
    path.write_text("\n".join([first, huge, first]) + "\n")
    analyses = list(korvex.analyse_summary(path, candidates=True))
    assert [a.status for a in analyses] == ["analysed"] * 3
    for a in analyses:
        assert json.loads(json.dumps(a.to_dict()))["candidates"] is not None
        assert len(a.candidates) == len(analyses[0].candidates)
    assert analyses[1].lattice == analyses[0].lattice
    assert analyses[1].cell[0] == pytest.approx(1e60 * analyses[0].cell[0] / 5.4307, rel=1e-12)
    cell = korvex.analyse((1e60, 1e60, 1e60, 90, 90, 90))
    assert cell.lattice == "cP" and len(cell.candidates) == 22
    assert cell.to_dict()["lattice"] == "cP"
    # A flat cell that single precision takes, as korvex14 does: its centred
    # monoclinic cell has no volume, and so no C and I settings.
    flat = korvex.analyse((17.77, 19.17, 8.8, 90, 90, 179.963), "A", precision="single")
    assert flat.lattice == "mC" and flat.monoclinic is None and flat.to_dict()["monoclinic"] is None
    listed = flat.to_dict()["candidates"]
    assert [c["monoclinic"] is None for c in listed] == [c.monoclinic is None for c in flat.candidates]


# Record text by the rule of the JSON output, judged by Python's own UTF-8
# decoder: well-formed UTF-8 is kept, every other byte is its Latin-1 character.
codecs.register_error("latin1-byte", lambda error: (error.object[error.start:error.start + 1].decode("latin-1"),
                                                    error.start + 1))


def record_text(data):
    return data.decode("utf-8", errors="latin1-byte")


def test_text_that_is_not_utf8_reads_as_the_json_members(sample_path, tmp_path, korvex_command):
    line = bytearray(sample_path.read_bytes().splitlines()[0])
    fields = {  # name: (start, end, bytes written there)
        "merit": (2, 10, b"  1\xe97.4 "),
        "centring": (28, 29, b"\xe9"),
        "program": (30, 42, b"Z\xc3\xa9SCN      "),
        "date": (43, 50, b"14D\xe9c26"),
        "time": (51, 59, b"09h12\xb744"),
        "pedigree": (59, 66, b"\xc51     "),
        # Latin-1, UTF-8, a sequence cut short inside, one cut at column 80.
        "title": (178, 258, b"Caf\xe9 \xc3\xa9t\xe2\x84 ".ljust(79, b"x") + b"\xc3"),
    }
    for start, end, data in fields.values():
        assert len(data) == end - start
        line[start:end] = data
    line[258:] = b"\xa9"  # the rest of the character cut at column 80
    path = tmp_path / "LATIN1.SUM"
    path.write_bytes(bytes(line) + b"\n")

    record = next(iter(korvex.read_summary(path)))
    for name, (_, _, data) in fields.items():
        assert getattr(record, name) == record_text(data), name
    assert record.title.startswith("Caf\xe9 \xe9t\xe2\x84 ") and record.title.endswith("x\xc3")
    assert "Caf\xe9" in repr(record) and "centring='\xe9'" in repr(record)

    analysis = next(iter(korvex.analyse_summary(path)))
    members = analysis.to_dict()
    assert analysis.title == members["title"] == record.title.rstrip(" ")
    assert analysis.input.centring == members["input"]["centring"] == "\xe9"
    assert "Caf\xe9" in repr(analysis) and "\xe9" in repr(analysis.input)
    status, lines = command_json(korvex_command, "sum", path, candidates=False)
    assert status == 0 and [json.loads(line) for line in lines] == [members]


def test_random_titles_read_as_the_json_members(sample_path, tmp_path):
    rng = random.Random(18)
    pieces = [b"a", b" ", b"\t", b"\x00", b"\x7f", b"\xe9", b"\xc3\xa9", b"\xe2\x84\xab", b"\xf0\x9f\x98\x80",
              b"\xe2\x84", b"\xc0\xaf", b"\xed\xa0\x80", b"\xf4\x90\x80\x80", bytes([rng.randrange(0x80, 0x100)])]
    head = sample_path.read_bytes().splitlines()[0][:178]
    titles = []
    for _ in range(200):
        title = b"".join(rng.choice(pieces + [bytes([rng.randrange(0x80, 0x100)])]) for _ in range(60))[:80]
        titles.append(title.ljust(80))
    path = tmp_path / "TITLES.SUM"
    path.write_bytes(b"".join(head + title + b"\n" for title in titles))
    expected = [record_text(title) for title in titles]
    assert [record.title for record in korvex.read_summary(path)] == expected
    analyses = list(korvex.analyse_summary(path))
    assert [analysis.title for analysis in analyses] == [text.rstrip(" ") for text in expected]
    assert [analysis.to_dict()["title"] for analysis in analyses] == [analysis.title for analysis in analyses]
    for analysis in analyses:
        repr(analysis)


def test_an_empty_file_has_no_records(tmp_path):
    path = tmp_path / "EMPTY.SUM"
    path.write_text("")
    assert list(korvex.read_summary(path)) == []
    assert list(korvex.analyse_summary(path)) == []


@pytest.mark.parametrize("ends, first_tail", [
    (["\r"] * 5, ""),
    (["\r", "\r", "\r", "\r", ""], ""),
    (["\r\n"] * 5, ""),
    (["\r", "\r\n", "\n", "\r", "\r\n"], ""),
    (["\n"] * 5, "x" * 2**20),
], ids=["carriage returns", "no last end", "carriage returns and line feeds", "mixed", "a line of a megabyte"])
def test_every_end_of_line_gives_the_same_records(ends, first_tail, sample_path, tmp_path):
    """A carriage return alone ends a record as a line feed does, and a line
    is read as its record however long it runs on after it."""
    lines = sample_path.read_text().splitlines()[:5]
    plain = tmp_path / "PLAIN.SUM"
    plain.write_text("".join(line + "\n" for line in lines))
    lines[0] = lines[0].ljust(258) + first_tail if first_tail else lines[0]
    other = tmp_path / "OTHER.SUM"
    other.write_bytes("".join(line + end for line, end in zip(lines, ends)).encode())

    def records(path):
        return [(r.line, r.centring, r.cell, r.title) for r in korvex.read_summary(path)]

    def analyses(path):
        return [a.to_json() for a in korvex.analyse_summary(path)]

    assert [line for line, *_ in records(plain)] == [1, 2, 3, 4, 5]
    assert records(other) == records(plain)
    assert analyses(other) == analyses(plain)


def _thread_state(native_id):
    with open(f"/proc/self/task/{native_id}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]


def _bytes_waiting(terminal):
    return struct.unpack("i", fcntl.ioctl(terminal, termios.FIONREAD, b"\0" * 4))[0]


@pytest.mark.parametrize("function", [korvex.read_summary, korvex.analyse_summary])
def test_a_read_error_within_a_record_comes_after_the_complete_records(function, sample_path):
    # A terminal whose other side is closed while its reader waits for more
    # fails that read (EIO): the reader has the first record whole and the
    # start of the second.
    try:
        controller, terminal = os.openpty()
    except OSError:
        pytest.skip("no pseudo-terminals")
    tty.setraw(terminal)
    lines = sample_path.read_text().splitlines()
    items = function(os.ttyname(terminal))
    os.write(controller, (lines[0] + "\n" + lines[1][:100]).encode())
    reader = threading.get_native_id()

    def close_once_the_reader_waits():
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and (_bytes_waiting(terminal) or _thread_state(reader) != "S"):
            time.sleep(0.001)
        os.close(controller)

    closer = threading.Thread(target=close_once_the_reader_waits)
    closer.start()
    got = []
    try:
        with pytest.raises(OSError) as raised:
            for item in items:
                got.append(item)
    finally:
        closer.join()
        os.close(terminal)
    assert raised.value.errno == errno.EIO
    assert [getattr(item, "solution", None) or item.line for item in got] == [1]
    with pytest.raises(StopIteration):
        next(items)


def test_threads_analysing_files_at_once_get_the_results_of_one(sample_path, tmp_path):
    path = tmp_path / "MANY.SUM"
    path.write_text(sample_path.read_text() * 40)
    expected = [a.to_json() for a in korvex.analyse_summary(path)]
    assert len(expected) == 640
    results = {}

    def work(name):
        results[name] = [a.to_json() for a in korvex.analyse_summary(path)]

    threads = [threading.Thread(target=work, args=(n,)) for n in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert len(results) == 4
    for name, got in results.items():
        assert got == expected, name


def test_one_iterator_shared_by_threads_hands_out_each_result_once(sample_path, tmp_path):
    path = tmp_path / "MANY.SUM"
    path.write_text(sample_path.read_text() * 20)
    analyses = korvex.analyse_summary(path)
    taken = []
    lock = threading.Lock()

    def work():
        while True:
            try:
                result = next(analyses)
            except StopIteration:
                return
            with lock:
                taken.append(result.solution)

    threads = [threading.Thread(target=work) for _ in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert sorted(taken) == list(range(1, 321))


def test_other_threads_run_while_a_file_is_worked_through(sample_path, tmp_path):
    # A pipe as the summary file: its reader waits for the writer, and the
    # writer is this thread, which can only go on while the reader's thread
    # leaves the interpreter lock free.
    pipe = tmp_path / "PIPE.SUM"
    os.mkfifo(pipe)
    solutions = []
    reader = threading.Thread(target=lambda: solutions.extend(r.solution for r in korvex.analyse_summary(pipe)),
                              daemon=True)
    # Should the reader keep the lock, this thread could not even close the
    # pipe: the watchdog ends the run with the stacks of both threads.
    faulthandler.dump_traceback_later(120, exit=True)
    reader.start()
    with open(pipe, "w") as writer:
        writer.write(sample_path.read_text())
        writer.flush()
        time.sleep(0.2)  # let the reader wait for the end of the file
    reader.join(timeout=60)
    faulthandler.cancel_dump_traceback_later()
    assert not reader.is_alive(), "the reader held the interpreter lock while it waited"
    assert solutions == list(range(1, 17))


@pytest.mark.parametrize("summary", ["sample_path", "odd_letters_path"])
@pytest.mark.parametrize("options", [{}, {"crit": 1, "metr": 0.6}, {"precision": "single"},
                                     {"candidates": True}, {"candidates": False}], ids=repr)
def test_a_record_is_analysed_as_analyse_summary_analyses_its_line(summary, options, request):
    path = request.getfixturevalue(summary)
    expected = [a.to_dict() for a in korvex.analyse_summary(path, **{"candidates": False, **options})]
    got = [korvex.analyse(record, **{"candidates": False, **options}).to_dict()
           for record in korvex.read_summary(path)]
    assert got == expected


def test_a_record_with_a_letter_of_no_lattice_is_analysed_as_primitive(odd_letters_path):
    records = list(korvex.read_summary(odd_letters_path))
    odd = [r for r in records if r.centring not in "PABCIFR"]
    assert {" ", "p", "c", "X", "Q", "?"} <= {r.centring for r in odd}
    for record in odd:
        result = korvex.analyse(record)
        assert (result.solution, result.title, result.input.centring) == (
            record.line, record.title.rstrip(), record.centring)
        if record.cell[1] < 0:
            # As it comes: outside the limits is the result, not an error.
            assert result.status == "outside-limits"
            with pytest.raises(ValueError, match="b = -5.0"):
                korvex.analyse(record.cell)
            continue
        as_primitive = korvex.analyse(record.cell)
        assert (result.lattice, result.passes, result.candidates) == (
            as_primitive.lattice, as_primitive.passes, as_primitive.candidates)


def test_a_record_brings_its_own_letter(sample_path):
    record = next(iter(korvex.read_summary(sample_path)))
    for centring in ("F", "P", ""):
        with pytest.raises(TypeError, match="^centring: a SummaryRecord"):
            korvex.analyse(record, centring)
    assert korvex.analyse(record, crit=1).to_dict() == korvex.analyse(record, None, 1).to_dict()
