"""orvane.Error: codes, names, French messages and English explanations."""

import pickle
import unittest

import support  # noqa: F401  (puts the package on the path)
import orvane


class ErrorTest(unittest.TestCase):
    def test_every_code_of_the_header_has_its_name_and_an_explanation(self):
        cases = [
            (22819, "XML_RETOUR_NOK"),
            (22820, "XML_ERR_PARAMETRE"),
            (22822, "XML_ERR_DICTIONNAIRE_INACCESSIBLE"),
            (22824, "XML_ERR_FICHIER_MAL_FORME"),
            (22827, "XML_ERR_AUCUN_FORMAT_POSSIBLE"),
            (22830, "XML_ERR_FICHIER_TRADUIT_MAL_FORME"),
            (22833, "XML_ERR_OUVERTURE_FICHIER_TRADUIT"),
            (22834, "XML_ERR_FORMAT_CHOISI_NON_SOUTENU"),
            (22837, "XML_ERR_CREATION_FICHIER_CIBLE"),
            (22838, "XML_ERR_PROJECTION_INTERNE"),
        ]
        for code, name in cases:
            with self.subTest(code=code):
                error = orvane.Error("ORVANE_Something", code, "Autre erreur")
                self.assertEqual(error.name, name)
                self.assertNotIn("Unknown", error.explanation)
                self.assertIn(name, str(error))
                self.assertIn("Autre erreur", str(error))
        self.assertEqual(orvane.CODE_NAMES[0], "XML_RETOUR_OK")
        self.assertEqual(set(orvane.CODE_NAMES), {0} | set(range(22819, 22839)) - {22829, 22831, 22832})

    def test_a_number_without_a_name(self):
        for code in (22829, 12345):
            with self.subTest(code=code):
                error = orvane.Error("ORVANE_Something", code)
                self.assertIsNone(error.name)
                self.assertIn(str(code), str(error))
                self.assertIn("Unknown", error.explanation)

    def test_an_error_survives_pickling_with_its_fields(self):
        error = pickle.loads(pickle.dumps(orvane.Error("ORVANE_ProjectionXML", 22834, "Le format", "why")))
        self.assertEqual((error.function, error.code, error.message, error.explanation),
                         ("ORVANE_ProjectionXML", 22834, "Le format", "why"))

    def test_help_reads_the_package(self):
        import pydoc

        page = pydoc.render_doc(orvane, renderer=pydoc.plaintext)
        for name in ("Library", "translate_buffer", "open_xpath", "decrypt_project", "Error"):
            self.assertIn(name, page)
        for name in orvane.__all__:
            value = getattr(orvane, name)
            if callable(value):
                with self.subTest(name=name):
                    self.assertTrue(value.__doc__)


if __name__ == "__main__":
    unittest.main()
