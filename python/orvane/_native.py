"""The C interface of libOrvane_lib.so, declared for ctypes.

Private: the rest of the package calls these prototypes; no pointer they
handle ever reaches the package's caller.
"""

from __future__ import annotations

import ctypes
from ctypes import POINTER, c_char, c_char_p, c_int, c_int32, c_short, c_ubyte

__all__ = ["ErrorReport", "Modification", "load"]


class ErrorReport(ctypes.Structure):
    """T_ErrorReport: 260 bytes, the code and its Windows-1252 message."""

    _fields_ = [("m_iCode", c_int32), ("m_szMessage", c_char * 256)]


class Modification(ctypes.Structure):
    """T_Modification: 1154 bytes, no padding."""

    _fields_ = [
        ("szPath", c_char * 128),
        ("szValue", c_char * 1024),
        ("cKind", c_char),
        ("bCreateIfMissing", c_char),
    ]


assert ctypes.sizeof(ErrorReport) == 260
assert ctypes.sizeof(Modification) == 1154

_report = POINTER(ErrorReport)
_buffer_out = POINTER(POINTER(c_char))
_key = POINTER(c_ubyte)

# name: (result type, argument types), as the public header declares them.
_PROTOTYPES = {
    "ORVANE_Init": (c_int, []),
    "ORVANE_InitEx": (c_int, []),
    "ORVANE_Close": (c_int, []),
    "ORVANE_SetLanguage": (c_int, [c_char_p, c_char_p, c_ubyte, _report]),
    "ORVANE_SetBackupLanguages": (c_int, [c_char_p, _report]),
    "ORVANE_AddDico": (c_int, [c_char_p, c_char_p, c_char_p, c_char_p, _report]),
    "ORVANE_AddDicoEx": (c_int, [c_char_p, c_char_p, c_char_p, c_char_p, _report, c_ubyte]),
    "ORVANE_Ansi_To_UTF8": (c_int, [c_char_p, c_int, POINTER(c_char), POINTER(c_int), c_int]),
    "ORVANE_ParseAndTranslate": (c_int, [c_char_p, c_char_p, _report]),
    "ORVANE_FileModificationsEx": (c_int, [c_char_p, c_char_p, c_int, POINTER(Modification), c_ubyte]),
    "ORVANE_FileModifications": (c_int, [c_char_p, c_char_p, c_int, POINTER(Modification)]),
    "ORVANE_XPath_GetInt": (c_int, [c_char_p, c_char_p, POINTER(c_int)]),
    "ORVANE_XPath_GetStrings": (c_int, [c_char_p, c_char_p, c_char_p, POINTER(c_char), POINTER(c_int)]),
    "ORVANE_XPath_GetString": (c_int, [c_char_p, c_char_p, POINTER(c_char), c_int]),
    "ORVANE_XPath_Open": (c_int, [c_char_p]),
    "ORVANE_XPath_OpenEx": (c_int, [c_char_p, _key, c_int]),
    "ORVANE_XPath_GetIntEx": (c_int, [c_char_p, POINTER(c_int)]),
    "ORVANE_XPath_GetStringEx": (c_int, [c_char_p, POINTER(c_char), c_int, c_int]),
    "ORVANE_XPath_Close": (None, []),
    "ORVANE_InitialisationXML": (c_int, [c_ubyte, _report]),
    "ORVANE_OuvertureTraductionXML": (c_int, [c_char_p, POINTER(c_short), _report]),
    "ORVANE_OuvertureTraductionExXML": (c_int, [c_char_p, POINTER(c_short), c_char_p, POINTER(c_int), _report]),
    "ORVANE_ProjectionXML": (c_int, [c_char_p, c_int, c_int, _report]),
    "ORVANE_ProjectXML": (c_int, [c_char_p, c_char_p, c_char_p, c_int, POINTER(c_char_p), c_ubyte]),
    "ORVANE_ProjectBufferXML": (c_int, [c_char_p, c_char_p, _buffer_out, POINTER(c_int)]),
    "ORVANE_ProjectNotTranslatedBufferXML": (c_int, [c_char_p, c_char_p, _buffer_out, POINTER(c_int)]),
    "ORVANE_TranslateBufferXML": (c_int, [c_char_p, _buffer_out, POINTER(c_int)]),
    "ORVANE_FreeBufferXML": (c_int, [_buffer_out]),
    "ORVANE_DecryptTranslateProjectXML": (c_int, [c_char_p, c_char_p, _key, c_int, c_char_p]),
    "ORVANE_DecryptTranslateProjectXMLEx": (c_int, [c_char_p, c_char_p, _key, c_int, c_char_p, c_int]),
    "ORVANE_DecryptProjectXML": (c_int, [c_char_p, c_char_p, _key, c_int, c_char_p]),
    "ORVANE_DecryptProjectXMLEx": (c_int, [c_char_p, c_char_p, _key, c_int, c_char_p, c_int]),
}


def load(path: str) -> ctypes.CDLL:
    """Loads the library file at path with every prototype declared."""
    library = ctypes.CDLL(path, mode=ctypes.RTLD_LOCAL)
    for name, (result, arguments) in _PROTOTYPES.items():
        function = getattr(library, name)
        function.restype = result
        function.argtypes = arguments
    return library
