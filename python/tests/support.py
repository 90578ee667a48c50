"""One folder installation for the whole test run, built from the build's
staging folder, and the library loaded from it.

The library keeps process-wide state (its folder, the language, the
catalogue), so every test of the process shares one installation and one
Library. ORVANE_STAGE_DIR names the staging folder (CTest sets it).
"""

import atexit
import os
import shutil
import sys
import tempfile

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "python"))

import orvane  # noqa: E402

EXAMPLES = os.path.join(SOURCE_DIR, "examples")

_state = {}


def scratch() -> str:
    """A fresh folder, removed at the end of the run."""
    folder = tempfile.mkdtemp(prefix="orvane-python-")
    atexit.register(shutil.rmtree, folder, True)
    return folder


def installation() -> str:
    """The folder installation: library, companions, Modeles/ of the examples, Work/."""
    if "folder" not in _state:
        stage = os.environ.get("ORVANE_STAGE_DIR")
        if not stage:
            raise RuntimeError("ORVANE_STAGE_DIR must name the build's staging folder")
        folder = scratch()
        for name in ("libOrvane_lib.so", "lexiconLib.so", "CharsetBridge.so"):
            shutil.copy(os.path.join(stage, name), os.path.join(folder, name))  # follows the SONAME links
        shutil.copytree(os.path.join(EXAMPLES, "Modeles"), os.path.join(folder, "Modeles"))
        os.mkdir(os.path.join(folder, "Work"))
        _state["folder"] = folder
    return _state["folder"]


def library() -> "orvane.Library":
    """The Library of the installation, in French with the demo dictionary."""
    if "library" not in _state:
        lib = orvane.Library(installation())
        lib.set_language("fr")
        lib.add_dictionary(os.path.join(EXAMPLES, "dictionaries", "demo.fr.xlf"))
        _state["library"] = lib
    return _state["library"]


def example(*parts: str) -> str:
    return os.path.join(EXAMPLES, *parts)
