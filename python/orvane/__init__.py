"""Orvane_lib for Python: translate, project, decrypt and query XML documents.

The package loads an installation of Orvane_lib (libOrvane_lib.so and its
companions) through ctypes and gives its 32 C exports a Python face::

    import orvane

    lib = orvane.Library()                    # the installation the package came with
    lib.set_language("fr")
    lib.add_dictionary("texts.fr.xlf")
    print(lib.formats("project.xml"))         # [1, 2]
    lib.project("project.xml", 1, "out/report.html")

    with lib.open_xpath("project.xml") as doc:
        print(doc.int("count(//Item)"), doc.string("/Project/Title"))

    html = lib.project_buffer(b"<Project>...</Project>", "report.xsl")
    lib.modify("project.xml", [orvane.text("Project/Settings/Title", "New")])
    lib.decrypt_project("p.enc.xml", "summary.xsl", key, "summary.html")

Every failure raises orvane.Error, with the result code (.code), its name
(.name, such as "XML_ERR_FICHIER_MAL_FORME"), the library's French message
(.message) and an English explanation (.explanation). Buffers the library
hands out are copied into bytes and freed by the library's own function;
no pointer reaches the caller.

See docs/PYTHON.md of the project for more.
"""

from ._errors import CODE_NAMES, Error, explain
from ._library import Library, Modification, XPathDocument, attribute, text

__all__ = ["Library", "XPathDocument", "Modification", "text", "attribute", "Error", "CODE_NAMES", "explain",
           "__version__"]


def _version() -> str:
    try:
        from ._installed import VERSION  # written when the package is installed
        return VERSION
    except ImportError:
        pass
    # A copy in the source tree: the header's version macros.
    import os
    import re

    header = os.path.join(os.path.dirname(__file__), "..", "..", "include", "orvane", "Orvane_lib.h")
    try:
        with open(header, encoding="utf-8") as source:
            found = re.search(r'#define ORVANE_VERSION_STRING "([^"]+)"', source.read())
    except OSError:
        found = None
    return found.group(1) if found else "unknown"


#: The version of the package, which is the library's.
__version__ = _version()
