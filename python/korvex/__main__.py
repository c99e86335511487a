"""python -m korvex, and the korvex command pip installs: the korvex command
that every install of the package carries beside it (korvex/bin/korvex),
run with the arguments given."""

import os
import pathlib
import sys
from typing import List, Optional

COMMAND = pathlib.Path(__file__).resolve().parent / "bin" / "korvex"


def main(arguments: Optional[List[str]] = None) -> None:
    if not os.access(COMMAND, os.X_OK):
        sys.exit(f"korvex: the korvex command is missing from the package ({COMMAND})")
    arguments = sys.argv[1:] if arguments is None else arguments
    sys.stdout.flush()
    os.execv(COMMAND, [str(COMMAND), *arguments])


if __name__ == "__main__":
    main()
