"""The result codes of Orvane_lib, their names and what they mean."""

from __future__ import annotations

from typing import Optional

__all__ = ["Error", "CODE_NAMES", "explain"]

XML_RETOUR_OK = 0
XML_RETOUR_NOK = 22819

# code: (name, English explanation). The French message comes from the
# library's own report record.
_CODES = {
    0: ("XML_RETOUR_OK", "Success."),
    22819: ("XML_RETOUR_NOK", "The operation failed: an argument was null or empty, the input could not be "
            "parsed, or the library was not started (Init) or has no language set."),
    22820: ("XML_ERR_PARAMETRE", "An argument was refused: a path or list is missing, or the target names the "
            "open source or its translated copy."),
    22821: ("XML_ERR_FICHIER_CONFIGURATION", "The configuration file is malformed or missing."),
    22822: ("XML_ERR_DICTIONNAIRE_INACCESSIBLE", "The translation library refused the dictionary: the file is "
            "missing, unreadable or not XLIFF."),
    22823: ("XML_ERR_OUVERTURE_FICHIER_SOURCE", "No valid XML input file was given."),
    22824: ("XML_ERR_FICHIER_MAL_FORME", "The input XML file is missing or not well-formed."),
    22825: ("XML_ERR_FICHIER_NON_CONFORME", "The input XML file does not follow the data schema."),
    22826: ("XML_ERR_TYPE_NON_SOUTENU", "This version does not support the type of the data."),
    22827: ("XML_ERR_AUCUN_FORMAT_POSSIBLE", "No output format is possible: no template of the catalogue has the "
            "source's type and version (see Modeles/ of the installation)."),
    22828: ("XML_ERR_ENREGISTREMENT_FICHIER", "A file cannot be saved on this machine."),
    22830: ("XML_ERR_FICHIER_TRADUIT_MAL_FORME", "The translation made the input file malformed (or invalid "
            "against its DTD with validation on): change the language or the dictionaries."),
    22833: ("XML_ERR_OUVERTURE_FICHIER_TRADUIT", "No translated copy of the source was found: open the source "
            "again in the current language."),
    22834: ("XML_ERR_FORMAT_CHOISI_NON_SOUTENU", "The chosen format is not supported for this type of data in "
            "this version."),
    22835: ("XML_ERR_TRADUCTION_INTERNE", "Internal translation problem."),
    22836: ("XML_ERR_MODELE_TRADUIT_MAL_FORME", "The translation made the template malformed."),
    22837: ("XML_ERR_CREATION_FICHIER_CIBLE", "A target or work file cannot be written: its folder is missing or "
            "read-only, or the disk is full."),
    22838: ("XML_ERR_PROJECTION_INTERNE", "Internal projection problem: the stylesheet failed or produced nothing."),
}

#: Every named result code, by its number (XML_RETOUR_OK included).
CODE_NAMES = {code: name for code, (name, _) in _CODES.items()}


def explain(code: int) -> str:
    """The English explanation of a result code."""
    entry = _CODES.get(code)
    return entry[1] if entry else "Unknown result code %d." % code


class Error(Exception):
    """A call of Orvane_lib failed.

    Attributes:
        code: the result code (an ``XML_ERR_...`` or ``XML_RETOUR_NOK`` value).
            Calls that answer only success or failure report ``XML_RETOUR_NOK``.
        name: the code's name, such as ``"XML_ERR_FICHIER_MAL_FORME"``; None for
            a number the library gives no name.
        message: the library's French message, decoded from Windows-1252.
        explanation: what the failure means, in English.
        function: the export that failed, such as ``"ORVANE_ProjectionXML"``.
    """

    def __init__(self, function: str, code: int, message: str = "", explanation: Optional[str] = None) -> None:
        self.function = function
        self.code = code
        self.name = CODE_NAMES.get(code)
        self.message = message
        self.explanation = explanation if explanation is not None else explain(code)
        super().__init__(str(self))

    def __str__(self) -> str:
        label = self.name or "code %d" % self.code
        text = "%s failed: %s (%d): %s" % (self.function, label, self.code, self.explanation)
        if self.message:
            text += " [%s]" % self.message
        return text

    def __reduce__(self):  # keeps the error picklable with its fields
        return (Error, (self.function, self.code, self.message, self.explanation))
