"""python -m korvex: the korvex command.

It runs the command installed beside the package (pip puts it there) or,
failing that, the first korvex on the PATH, with the arguments given."""

import os
import pathlib
import shutil
import sys
from typing import List, Optional


def command() -> Optional[str]:
    beside = pathlib.Path(__file__).resolve().parent / "bin" / "korvex"
    if os.access(beside, os.X_OK):
        return str(beside)
    return shutil.which("korvex")


def main(arguments: Optional[List[str]] = None) -> None:
    program = command()
    if program is None:
        sys.exit("korvex: the korvex command is neither installed beside the package nor on the PATH")
    arguments = sys.argv[1:] if arguments is None else arguments
    sys.stdout.flush()
    os.execv(program, [program, *arguments])


if __name__ == "__main__":
    main()
