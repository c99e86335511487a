"""Print where `cmake --install` puts the Python package korvex, for the
interpreter that runs this script and the install prefix given:

    python3 scripts/python-install-dir.py PREFIX

Where the interpreter's platform site-packages lies under the prefix, that
place relative to the prefix (Debian's python3 and the prefix /usr/local:
lib/python3.X/dist-packages, which it searches); elsewhere
lib/python3.X/site-packages, the place a pyenv, venv or conda interpreter
has under its own prefix.  The path printed is relative to the prefix.
"""

import os
import sys
import sysconfig


def install_dir(prefix):
    prefix = os.path.normpath(os.path.abspath(prefix))
    platlib = os.path.normpath(sysconfig.get_path("platlib"))
    if os.path.commonpath([prefix, platlib]) == prefix and platlib != prefix:
        return os.path.relpath(platlib, prefix)
    return f"lib/python{sys.version_info[0]}.{sys.version_info[1]}/site-packages"


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: python3 scripts/python-install-dir.py PREFIX")
    print(install_dir(sys.argv[1]))
