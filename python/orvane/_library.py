"""orvane.Library: one installation of Orvane_lib, loaded into this process."""

from __future__ import annotations

import ctypes
import os
import threading
from dataclasses import dataclass
from typing import Iterable, List, Mapping, Optional, Sequence, Union

from . import _native
from ._errors import XML_RETOUR_NOK, Error

__all__ = ["Library", "XPathDocument", "Modification", "text", "attribute"]

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

# The library serves one call at a time for the whole process.
_lock = threading.RLock()

_LIBRARY_FILE = "libOrvane_lib.so"
_FORMAT_SLOTS = 22


def _path(value: PathLike) -> bytes:
    """A path as the library takes it: the file system's bytes."""
    return os.fsencode(value)


def _text(value: Union[str, bytes], what: str) -> bytes:
    """A text argument in UTF-8, refused when it holds a NUL (C would cut it)."""
    data = value.encode("utf-8") if isinstance(value, str) else bytes(value)
    if b"\0" in data:
        raise ValueError("%s must not contain a NUL character" % what)
    return data


def _message(report: _native.ErrorReport) -> str:
    return report.m_szMessage.decode("cp1252", errors="replace")


def _default_folder() -> str:
    try:
        from ._installed import FOLDER  # written when the package is installed
    except ImportError:
        raise Error("orvane.Library", XML_RETOUR_NOK, "",
                    "This copy of the orvane package was not installed with the library: "
                    "give the installation folder, orvane.Library('/path/to/installation').") from None
    return FOLDER


@dataclass(frozen=True)
class Modification:
    """One field change for Library.modify.

    path: element names from the root down, separated by '/', without a
    leading or trailing '/'; for an attribute one more '/' and its name.
    value: the new text (str, written in UTF-8).
    attribute: True to change an attribute, False for the element's text.
    create: True to create the node when missing, one level below an existing element.
    """

    path: str
    value: str
    attribute: bool = False
    create: bool = False


def text(path: str, value: str, create: bool = False) -> Modification:
    """A change of the text of the element at path."""
    return Modification(path, value, False, create)


def attribute(path: str, value: str, create: bool = False) -> Modification:
    """A change of the attribute at path (its last step is the attribute's name)."""
    return Modification(path, value, True, create)


class XPathDocument:
    """A file held open for XPath queries; made by Library.open_xpath.

    The library holds one such file for the whole process: opening another one
    closes this one. Use it in a ``with`` block, or call close().
    """

    def __init__(self, library: "Library", generation: int, path: str) -> None:
        self._library = library
        self._generation = generation
        self.path = path

    @property
    def closed(self) -> bool:
        """True once closed, or replaced by a later open_xpath."""
        return self._library._loaded.held != self._generation

    def _check(self, function: str) -> None:
        if self.closed:
            raise Error(function, XML_RETOUR_NOK, "",
                        "The XPath document %s is closed (or another one was opened since)." % self.path)

    def int(self, expression: str) -> int:
        """The number value of an XPath expression, truncated toward zero."""
        with _lock:
            self._check("ORVANE_XPath_GetIntEx")
            value = ctypes.c_int(0)
            if not self._library._lib.ORVANE_XPath_GetIntEx(_text(expression, "expression"), ctypes.byref(value)):
                raise Error("ORVANE_XPath_GetIntEx", XML_RETOUR_NOK, "",
                            "The expression %r is not valid XPath or its value is not a number." % expression)
            return value.value

    def string(self, expression: str) -> str:
        """The string value of an XPath expression, trimmed."""
        with _lock:
            self._check("ORVANE_XPath_GetStringEx")
            encoded = _text(expression, "expression")

            def read(buffer: ctypes.Array, size: int) -> int:
                return self._library._lib.ORVANE_XPath_GetStringEx(encoded, buffer, size, 0)

            return self._library._read_string("ORVANE_XPath_GetStringEx", read, expression)

    def close(self) -> None:
        """Frees the held file; harmless when already closed."""
        with _lock:
            if not self.closed:
                self._library._lib.ORVANE_XPath_Close()
                self._library._loaded.held = 0

    def __enter__(self) -> "XPathDocument":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()


class _Loaded:
    """One library file loaded into the process, with its start state and
    the generation of the XPath file it holds (0: none)."""

    def __init__(self, lib: ctypes.CDLL) -> None:
        self.lib = lib
        self.ready: Optional[bool] = None
        self.held = 0
        self.generation = 0


# Every library file loaded, by its real path: a file is loaded and started
# once however many Library objects use it.
_loaded: "dict[str, _Loaded]" = {}


class Library:
    """An installation of Orvane_lib loaded into this process.

    path is the installation folder (the folder of libOrvane_lib.so, its
    companions, Orvane.ini and Modeles/) or the library file itself; None
    loads the installation this package was installed with. The first
    Library of a file loads and starts it (ORVANE_Init); later ones share it. Texts are str (UTF-8 to the library), paths
    str or bytes, documents bytes.

    The library keeps process-wide state (language, dictionaries, catalogue,
    the held XPath file): one Library per installation and process, called
    from one thread at a time (the package serialises the calls).

    Raises Error when the library cannot be loaded.
    """

    def __init__(self, path: Optional[PathLike] = None) -> None:
        folder = os.fsdecode(path) if path is not None else _default_folder()
        file = folder if os.path.isfile(folder) else os.path.join(folder, _LIBRARY_FILE)
        self.folder = os.path.dirname(os.path.abspath(file))
        with _lock:
            key = os.path.realpath(file)
            loaded = _loaded.get(key)
            if loaded is None:
                try:
                    loaded = _Loaded(_native.load(file))
                except OSError as failure:
                    raise Error("orvane.Library", XML_RETOUR_NOK, "", "Cannot load %s: %s" % (file, failure)) from None
                _loaded[key] = loaded
            self._loaded = loaded
            self._lib = loaded.lib
            if loaded.ready is None:
                # 0 when a companion is missing: XPath and decryption still
                # work, translating calls fail with their own errors.
                loaded.ready = bool(self._lib.ORVANE_Init())
            self.translation_ready = loaded.ready

    # ---- start and stop ----------------------------------------------------

    def close(self) -> None:
        """Closes a held XPath file and stops libxml2, libxslt and xmlsec
        (ORVANE_Close). The companions and the language stay loaded."""
        with _lock:
            if self._loaded.held:
                self._lib.ORVANE_XPath_Close()
                self._loaded.held = 0
            self._lib.ORVANE_Close()
            self._loaded.ready = None  # the next Library starts it again

    def __enter__(self) -> "Library":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    # ---- language and dictionaries ------------------------------------------

    def set_language(self, language: str, code_page_language: Optional[str] = None,
                     empty_unknown_codes: bool = False) -> None:
        """Sets the language of every later translation and conversion.

        language: the identifier handed to the translation library (such as
        "fr" or "fr-FR"); the host code page follows its last two letters.
        code_page_language: the language whose code page the trace shows
        (default: language). empty_unknown_codes: codes no dictionary knows
        become empty texts instead of staying as they are.
        """
        with _lock:
            report = _native.ErrorReport()
            self._lib.ORVANE_SetLanguage(_text(code_page_language or language, "code_page_language"),
                                         _text(language, "language"), 1 if empty_unknown_codes else 0,
                                         ctypes.byref(report))
            self._check_report("ORVANE_SetLanguage", report)

    def set_backup_languages(self, languages: Union[str, Sequence[str]]) -> None:
        """Sets the fallback languages, in priority order."""
        joined = languages if isinstance(languages, str) else ",".join(languages)
        with _lock:
            report = _native.ErrorReport()
            self._lib.ORVANE_SetBackupLanguages(_text(joined, "languages"), ctypes.byref(report))
            self._check_report("ORVANE_SetBackupLanguages", report)

    def add_dictionary(self, path: PathLike, language: str = "", replace: bool = False) -> None:
        """Adds an XLIFF 1.2 or 2.x dictionary.

        language: the language it serves; empty lets the file's own target
        language decide. replace: the file replaces every unit already known
        for its language.
        """
        full = os.fsdecode(path)
        folder, name = os.path.split(full)
        stem, dot, extension = name.rpartition(".")
        if not dot:
            stem, extension = name, ""
        with _lock:
            report = _native.ErrorReport()
            self._lib.ORVANE_AddDicoEx(_path(folder or "."), _path(stem), _path(extension), _text(language, "language"),
                                       ctypes.byref(report), 1 if replace else 0)
            self._check_report("ORVANE_AddDicoEx", report)

    # ---- translation -------------------------------------------------------

    def translate_file(self, source: PathLike, target: PathLike) -> None:
        """Writes a translated copy of source to target (UTF-8, CR LF line ends).

        target may name source: it is then replaced only once the copy is
        complete and well-formed.
        """
        with _lock:
            report = _native.ErrorReport()
            self._lib.ORVANE_ParseAndTranslate(_path(source), _path(target), ctypes.byref(report))
            self._check_report("ORVANE_ParseAndTranslate", report)

    def translate_buffer(self, document: bytes) -> bytes:
        """The translated document, with an XML declaration."""
        with _lock:
            return self._take_buffer("ORVANE_TranslateBufferXML",
                                     lambda out, size: self._lib.ORVANE_TranslateBufferXML(
                                         _text(document, "document"), out, size),
                                     "The document is not well-formed XML, or the library has no language set.")

    def convert(self, data: bytes) -> str:
        """Text in the host code page of the current language, as str."""
        if not data:
            return ""
        with _lock:
            source = bytes(data)
            needed = ctypes.c_int(0)
            if not self._lib.ORVANE_Ansi_To_UTF8(source, len(source), None, ctypes.byref(needed), 0):
                raise Error("ORVANE_Ansi_To_UTF8", XML_RETOUR_NOK, "",
                            "No language is set (set_language), or the converter is not loaded.")
            buffer = ctypes.create_string_buffer(max(needed.value, 1))
            length = ctypes.c_int(0)
            if not self._lib.ORVANE_Ansi_To_UTF8(source, len(source), buffer, ctypes.byref(length), len(buffer)):
                raise Error("ORVANE_Ansi_To_UTF8", XML_RETOUR_NOK, "", "The conversion failed.")
            return buffer.raw[: length.value].decode("utf-8")

    # ---- field modifications ---------------------------------------------------

    def modify(self, path: PathLike, records: Iterable[Modification], output: Optional[PathLike] = None) -> None:
        """Rewrites fields of an XML file in one streaming pass.

        records: Modification values (see orvane.text and orvane.attribute).
        output: where to write; None replaces path atomically (it is never
        lost). Needs a language set.
        """
        changes = list(records)
        if not changes:
            raise ValueError("modify needs at least one record")
        array = (_native.Modification * len(changes))()
        for slot, change in zip(array, changes):
            field_path = _text(change.path, "a record's path")
            value = _text(change.value, "a record's value")
            if len(field_path) > 127 or len(value) > 1023:
                raise ValueError("a record's path (127 bytes) or value (1023 bytes) is too long: %r" % change.path)
            slot.szPath = field_path
            slot.szValue = value
            slot.cKind = b"\x01" if change.attribute else b"\x00"
            slot.bCreateIfMissing = b"\x01" if change.create else b"\x00"
        with _lock:
            done = self._lib.ORVANE_FileModificationsEx(_path(path), None if output is None else _path(output),
                                                        len(changes), array, 0)
        if not done:
            raise Error("ORVANE_FileModificationsEx", XML_RETOUR_NOK, "",
                        "The file is missing or not well-formed, a record names no node (and may not create it), "
                        "the output cannot be written, or no language is set.")

    # ---- XPath -------------------------------------------------------------

    def open_xpath(self, path: PathLike, key: Optional[bytes] = None) -> XPathDocument:
        """Parses a file and holds it for queries: ``with lib.open_xpath(p) as doc``.

        key: the raw AES key (16, 24 or 32 bytes) of a file with XML Encryption
        parts, which are decrypted first. Opening closes a document held before.
        """
        encoded = _path(path)
        with _lock:
            self._loaded.held = 0
            if key is None:
                opened = self._lib.ORVANE_XPath_Open(encoded)
                function = "ORVANE_XPath_Open"
            else:
                raw = _Key(key)
                try:
                    opened = self._lib.ORVANE_XPath_OpenEx(encoded, raw.pointer, raw.size)
                finally:
                    raw.wipe()
                function = "ORVANE_XPath_OpenEx"
            if not opened:
                raise Error(function, XML_RETOUR_NOK, "",
                            "The file %s is missing or not well-formed%s." % (
                                os.fsdecode(path), "" if key is None else ", or the key does not decrypt it"))
            self._loaded.generation += 1
            self._loaded.held = self._loaded.generation
            return XPathDocument(self, self._loaded.generation, os.fsdecode(path))

    def xpath_int(self, path: PathLike, expression: str) -> int:
        """One-shot: the number value of expression in the file, truncated toward zero."""
        with _lock:
            value = ctypes.c_int(0)
            if not self._lib.ORVANE_XPath_GetInt(_path(path), _text(expression, "expression"), ctypes.byref(value)):
                raise Error("ORVANE_XPath_GetInt", XML_RETOUR_NOK, "",
                            "The file is missing or not well-formed, or %r is not valid XPath or not a number."
                            % expression)
            return value.value

    def xpath_strings(self, path: PathLike, expression: str) -> List[str]:
        """One-shot: the own text of every node the expression selects."""
        separator = b"\x1e"  # a character no XML 1.0 text may hold
        encoded_path, encoded = _path(path), _text(expression, "expression")
        with _lock:
            size = ctypes.c_int(0)  # 0: a size query, which writes nothing into the buffer
            probe = ctypes.create_string_buffer(1)
            if not self._lib.ORVANE_XPath_GetStrings(encoded_path, encoded, separator, probe, ctypes.byref(size)):
                raise Error("ORVANE_XPath_GetStrings", XML_RETOUR_NOK, "",
                            "The file cannot be read, or %r does not select a node set." % expression)
            buffer = ctypes.create_string_buffer(max(size.value, 1))
            size = ctypes.c_int(len(buffer))
            if not self._lib.ORVANE_XPath_GetStrings(encoded_path, encoded, separator, buffer, ctypes.byref(size)):
                raise Error("ORVANE_XPath_GetStrings", XML_RETOUR_NOK, "", "The file changed while it was read.")
        values = buffer.value.split(separator)
        return [value.decode("utf-8") for value in values[:-1]]

    # ---- projection workflow --------------------------------------------------------

    def formats(self, source: PathLike, version: Optional[str] = None, file_type: Optional[int] = None,
                validate: bool = False) -> List[int]:
        """Opens a data file for projection and lists its possible output formats.

        Builds the catalogue from Modeles/ of the installation, translates the
        source and the templates of its type and version into the work folder,
        and answers their formats in catalogue order. version and file_type,
        given together, replace the source's XML_InfosGenerales header.
        validate: the translated copies are validated against their DTDs.
        The source stays open for project().
        """
        with _lock:
            report = _native.ErrorReport()
            self._lib.ORVANE_InitialisationXML(1 if validate else 0, ctypes.byref(report))
            self._check_report("ORVANE_InitialisationXML", report)
            slots = (ctypes.c_short * _FORMAT_SLOTS)()
            if version is None and file_type is None:
                self._lib.ORVANE_OuvertureTraductionXML(_path(source), slots, ctypes.byref(report))
                function = "ORVANE_OuvertureTraductionXML"
            else:
                if version is None or file_type is None:
                    raise ValueError("version and file_type go together")
                kind = ctypes.c_int(file_type)
                self._lib.ORVANE_OuvertureTraductionExXML(_path(source), slots, _text(version, "version"),
                                                          ctypes.byref(kind), ctypes.byref(report))
                function = "ORVANE_OuvertureTraductionExXML"
            self._check_report(function, report)
            count = max(0, min(slots[1], _FORMAT_SLOTS - 2))
            return [slots[2 + index] for index in range(count)]

    def project(self, source: PathLike, format: int, target: PathLike, expert: bool = False,
                version: Optional[str] = None, file_type: Optional[int] = None) -> None:
        """Projects a data file into one of its formats (see formats()).

        Opens and translates the source, then writes target with the template
        of that format, its stylesheet parameter mode set to "Expert" when
        expert is True, else "Client"; the template's picture is copied beside
        target.
        """
        with _lock:
            self.formats(source, version, file_type)
            report = _native.ErrorReport()
            self._lib.ORVANE_ProjectionXML(_path(target), int(format), 1 if expert else 0, ctypes.byref(report))
            self._check_report("ORVANE_ProjectionXML", report)

    # ---- one-call operations ---------------------------------------------------

    def project_file(self, source: PathLike, stylesheet: PathLike, output: PathLike, html: bool = False,
                     parameters: Optional[Mapping[str, str]] = None, translate: bool = True) -> None:
        """Applies a stylesheet to a file, into output.

        html: the result is written by the HTML serializer, and parameters
        (name: XPath expression, so quote strings: {"title": "'Report'"})
        reach the stylesheet; otherwise the stylesheet's own output settings
        apply. translate: the document is translated first.
        """
        pairs: List[Optional[bytes]] = []
        for name, value in (parameters or {}).items():
            pairs += [_text(name, "a parameter name"), _text(value, "a parameter value")]
        array = (ctypes.c_char_p * (len(pairs) + 1))(*pairs, None)
        with _lock:
            if not self._lib.ORVANE_ProjectXML(_path(source), _path(stylesheet), _path(output), 1 if html else 0,
                                               array, 1 if translate else 0):
                raise Error("ORVANE_ProjectXML", XML_RETOUR_NOK, "",
                            "The source or the stylesheet is missing or not well-formed, the transformation failed, "
                            "or the output cannot be written.")

    def project_buffer(self, document: bytes, stylesheet: PathLike, translate: bool = True) -> bytes:
        """The result of a stylesheet applied to a document in memory."""
        function = "ORVANE_ProjectBufferXML" if translate else "ORVANE_ProjectNotTranslatedBufferXML"
        export = getattr(self._lib, function)
        with _lock:
            return self._take_buffer(function,
                                     lambda out, size: export(_text(document, "document"), _path(stylesheet), out, size),
                                     "The document or the stylesheet is not well-formed, or the transformation failed.")

    def decrypt_project(self, source: PathLike, stylesheet: PathLike, key: bytes, output: PathLike,
                        translate: bool = True, html: bool = False) -> None:
        """Decrypts a W3C XML Encryption file with a raw AES key and projects it.

        key: 16, 24 or 32 bytes (AES-128/192/256, CBC or GCM); it is neither
        kept nor traced, and the package's copy is wiped after the call.
        translate: the decrypted document is translated first. html: the HTML
        serializer writes the result, else the stylesheet's own output
        settings. An output naming the source is refused.
        """
        mode = 1 if html else 0
        raw = _Key(key)
        try:
            with _lock:
                if translate:
                    done = self._lib.ORVANE_DecryptTranslateProjectXMLEx(_path(source), _path(stylesheet), raw.pointer,
                                                                         raw.size, _path(output), mode)
                    function = "ORVANE_DecryptTranslateProjectXMLEx"
                else:
                    done = self._lib.ORVANE_DecryptProjectXMLEx(_path(source), _path(stylesheet), raw.pointer,
                                                                raw.size, _path(output), mode)
                    function = "ORVANE_DecryptProjectXMLEx"
        finally:
            raw.wipe()
        if not done:
            raise Error(function, XML_RETOUR_NOK, "",
                        "The file cannot be read or decrypted with this key, the stylesheet failed, or the output "
                        "cannot be written.")

    # ---- helpers -------------------------------------------------------------------

    @staticmethod
    def _check_report(function: str, report: _native.ErrorReport) -> None:
        if report.m_iCode != 0:
            raise Error(function, report.m_iCode, _message(report))

    def _take_buffer(self, function: str, call, explanation: str) -> bytes:
        """Runs a memory export and hands back a copy of its buffer, freed by
        the library's own ORVANE_FreeBufferXML whatever happens."""
        out = ctypes.POINTER(ctypes.c_char)()
        size = ctypes.c_int(0)
        done = call(ctypes.byref(out), ctypes.byref(size))
        try:
            if not done or not out:
                raise Error(function, XML_RETOUR_NOK, "", explanation)
            return ctypes.string_at(out, size.value)
        finally:
            if out:
                self._lib.ORVANE_FreeBufferXML(ctypes.byref(out))

    def _read_string(self, function: str, read, expression: str) -> str:
        """Reads a string value through an export that cuts it to its buffer:
        a value that fills the buffer (a cut to whole characters leaves up to
        three bytes unused) is read again with a larger one."""
        size = 4096
        while True:
            buffer = ctypes.create_string_buffer(size)
            if not read(buffer, size):
                raise Error(function, XML_RETOUR_NOK, "", "The expression %r is not valid XPath." % expression)
            value = buffer.value
            if len(value) < size - 4 or size >= (1 << 26):
                return value.decode("utf-8", errors="replace")
            size *= 4


class _Key:
    """A private copy of an AES key for one call, wiped afterwards."""

    def __init__(self, key: bytes) -> None:
        data = bytes(key)
        if len(data) not in (16, 24, 32):
            raise ValueError("an AES key has 16, 24 or 32 bytes, not %d" % len(data))
        self.size = len(data)
        self._buffer = (ctypes.c_ubyte * self.size).from_buffer_copy(data)
        self.pointer = ctypes.cast(self._buffer, ctypes.POINTER(ctypes.c_ubyte))

    def wipe(self) -> None:
        ctypes.memset(self._buffer, 0, self.size)
