"""orvane.Library over a folder installation of the build."""

import os
import unittest

import support
import orvane
from support import example


def read(path: str) -> bytes:
    with open(path, "rb") as source:
        return source.read()


class LoadingTest(unittest.TestCase):
    def test_the_folder_or_the_file_loads_the_same_installation(self):
        lib = orvane.Library(os.path.join(support.installation(), "libOrvane_lib.so"))
        self.assertEqual(lib.folder, support.library().folder)
        self.assertTrue(support.library().translation_ready)

    def test_two_objects_of_one_installation_share_the_library_and_its_held_file(self):
        other = orvane.Library(support.installation())
        first = support.library().open_xpath(example("project", "survey.xml"))
        second = other.open_xpath(example("project", "maintenance.xml"))
        self.assertTrue(first.closed)  # the library holds one file for the process
        second.close()
        self.assertEqual(other.translation_ready, support.library().translation_ready)

    def test_a_folder_without_the_library_raises_an_error(self):
        with self.assertRaises(orvane.Error) as caught:
            orvane.Library(support.scratch())
        self.assertEqual(caught.exception.code, 22819)
        self.assertIn("libOrvane_lib.so", caught.exception.explanation)

    def test_a_copy_that_was_not_installed_asks_for_the_folder(self):
        with self.assertRaises(orvane.Error) as caught:
            orvane.Library()
        self.assertIn("installation folder", caught.exception.explanation)

    def test_every_public_method_is_documented(self):
        for owner in (orvane.Library, orvane.XPathDocument):
            for name in dir(owner):
                if not name.startswith("_"):
                    with self.subTest(name="%s.%s" % (owner.__name__, name)):
                        self.assertTrue(getattr(owner, name).__doc__)


class TranslationTest(unittest.TestCase):
    def test_a_buffer_is_translated_and_handed_back_as_bytes(self):
        result = support.library().translate_buffer(b"<a title='@P101'>@P101 <b>plain</b></a>")
        self.assertIsInstance(result, bytes)
        self.assertIn(b"<a title=\"Projet\">Projet <b>plain</b></a>", result)

    def test_buffer_failures(self):
        lib = support.library()
        with self.assertRaises(orvane.Error) as caught:
            lib.translate_buffer(b"<a><b></a>")
        self.assertEqual(caught.exception.function, "ORVANE_TranslateBufferXML")
        with self.assertRaises(ValueError):
            lib.translate_buffer(b"<a>\0</a>")

    def test_a_file_is_translated_with_crlf_line_ends(self):
        folder = support.scratch()
        target = os.path.join(folder, "survey.fr.xml")
        support.library().translate_file(example("project", "survey.xml"), target)
        written = read(target)
        self.assertIn(b"\r\n", written)
        self.assertNotIn(b"@P102", written)

    def test_a_missing_file_gives_the_code_its_name_and_the_french_message(self):
        with self.assertRaises(orvane.Error) as caught:
            support.library().translate_file("/nonexistent/in.xml", os.path.join(support.scratch(), "out.xml"))
        error = caught.exception
        self.assertEqual((error.code, error.name), (22824, "XML_ERR_FICHIER_MAL_FORME"))
        self.assertEqual(error.message, "Le Fichier xml en entrée est mal formé.")  # decoded from Windows-1252
        self.assertIn("not well-formed", error.explanation)

    def test_host_code_page_text_comes_back_as_str(self):
        self.assertEqual(support.library().convert(b"caf\xe9 \x80"), "café €")
        self.assertEqual(support.library().convert(b""), "")


class WorkflowTest(unittest.TestCase):
    def test_formats_then_projection(self):
        lib = support.library()
        self.assertEqual(lib.formats(example("project", "survey.xml")), [1, 2])
        folder = support.scratch()
        target = os.path.join(folder, "survey.html")
        lib.project(example("project", "survey.xml"), 1, target, expert=True)
        self.assertIn(b"<html", read(target).lower())
        self.assertTrue(os.path.exists(os.path.join(folder, "logo.png")))  # the template's picture

    def test_workflow_failures_carry_their_codes(self):
        lib = support.library()
        cases = [
            ("not well-formed", lambda: lib.formats(self._file(b"<a><b></a>")), 22824),
            ("no template of its type",
             lambda: lib.formats(example("project", "survey.xml"), version="9.9", file_type=77), 22827),
            ("a format the source does not have",
             lambda: lib.project(example("project", "survey.xml"), 9, os.path.join(support.scratch(), "x")), 22834),
        ]
        for name, call, code in cases:
            with self.subTest(name):
                with self.assertRaises(orvane.Error) as caught:
                    call()
                self.assertEqual(caught.exception.code, code)
                self.assertTrue(caught.exception.message)

    def test_version_and_file_type_go_together(self):
        with self.assertRaises(ValueError):
            support.library().formats(example("project", "survey.xml"), version="1.0")

    @staticmethod
    def _file(content: bytes) -> str:
        path = os.path.join(support.scratch(), "data.xml")
        with open(path, "wb") as target:
            target.write(content)
        return path


class XPathTest(unittest.TestCase):
    def test_a_held_document_answers_numbers_and_strings(self):
        with support.library().open_xpath(example("project", "maintenance.xml")) as doc:
            self.assertEqual(doc.int("count(/MaintenanceLog/XML_InfosGenerales)"), 1)
            self.assertEqual(doc.int("2.9 + 1"), 3)
            self.assertEqual(doc.string("/MaintenanceLog/XML_InfosGenerales/application"), "Orvane demo")
        self.assertTrue(doc.closed)
        with self.assertRaises(orvane.Error):
            doc.int("1")

    def test_opening_another_document_closes_the_first(self):
        lib = support.library()
        first = lib.open_xpath(example("project", "maintenance.xml"))
        second = lib.open_xpath(example("project", "survey.xml"))
        self.assertTrue(first.closed)
        self.assertFalse(second.closed)
        with self.assertRaises(orvane.Error):
            first.string("/*")
        second.close()
        second.close()  # harmless

    def test_xpath_failures(self):
        lib = support.library()
        with lib.open_xpath(example("project", "survey.xml")) as doc:
            with self.assertRaises(orvane.Error):
                doc.int("///")
            with self.assertRaises(orvane.Error):
                doc.int("'not a number'")
        with self.assertRaises(orvane.Error):
            lib.open_xpath("/nonexistent.xml")

    def test_one_shot_reads(self):
        lib = support.library()
        survey = example("project", "survey.xml")
        self.assertEqual(lib.xpath_strings(survey, "//XML_InfosGenerales/*"), ["Orvane demo", "10", "1.0"])
        self.assertEqual(lib.xpath_strings(survey, "//nothing"), [])
        self.assertEqual(lib.xpath_int(survey, "count(//XML_InfosGenerales)"), 1)

    def test_an_encrypted_file_opens_with_its_key(self):
        key = read(example("encrypted", "project.key"))
        with support.library().open_xpath(example("encrypted", "project.enc.xml"), key=key) as doc:
            self.assertTrue(doc.string("/Project/Customer/City"))
        with self.assertRaises(orvane.Error):
            support.library().open_xpath(example("encrypted", "project.enc.xml"), key=b"\0" * 32)
        with self.assertRaises(ValueError):
            support.library().open_xpath(example("encrypted", "project.enc.xml"), key=b"short")


class ModifyTest(unittest.TestCase):
    def test_records_rewrite_the_file(self):
        folder = support.scratch()
        output = os.path.join(folder, "out.xml")
        support.library().modify(example("project", "survey.xml"), [
            orvane.text("Survey/XML_InfosGenerales/application", "Réécrit"),
            orvane.text("Survey/XML_InfosGenerales/added", "new", create=True),
        ], output=output)
        lib = support.library()
        self.assertEqual(lib.xpath_strings(output, "//application"), ["Réécrit"])
        self.assertEqual(lib.xpath_strings(output, "//added"), ["new"])

    def test_in_place_and_failures(self):
        path = os.path.join(support.scratch(), "in.xml")
        with open(path, "wb") as target:
            target.write(b"<a v='1'><b>x</b></a>")
        lib = support.library()
        lib.modify(path, [orvane.attribute("a/v", "2")])
        self.assertEqual(lib.xpath_int(path, "/a/@v"), 2)
        with self.assertRaises(orvane.Error):
            lib.modify(os.path.join(os.path.dirname(path), "missing.xml"), [orvane.text("a/b", "y")])
        with self.assertRaises(ValueError):
            lib.modify(path, [orvane.text("a/b", "x" * 1024)])
        with self.assertRaises(ValueError):
            lib.modify(path, [])
        self.assertEqual(lib.xpath_strings(path, "/a/b"), ["x"])  # the failures left the file alone


class OneCallTest(unittest.TestCase):
    def test_a_buffer_is_projected(self):
        lib = support.library()
        stylesheet = self._stylesheet()
        self.assertTrue(lib.project_buffer(b"<a>@P101</a>", stylesheet).strip().endswith(b"Projet"))
        self.assertTrue(lib.project_buffer(b"<a>@P101</a>", stylesheet, translate=False).strip().endswith(b"@P101"))
        with self.assertRaises(orvane.Error):
            lib.project_buffer(b"<a>", stylesheet)

    def test_a_file_is_projected_with_parameters(self):
        output = os.path.join(support.scratch(), "out.html")
        support.library().project_file(example("project", "survey.xml"), self._stylesheet(), output, html=True,
                                       parameters={"suffix": "'!'"})
        self.assertIn(b"!", read(output))

    def test_an_encrypted_project(self):
        output = os.path.join(support.scratch(), "summary.html")
        key = read(example("encrypted", "project.key"))
        lib = support.library()
        lib.decrypt_project(example("encrypted", "project.enc.xml"), example("encrypted", "summary.xsl"), key, output,
                            html=True)
        self.assertTrue(read(output))
        with self.assertRaises(orvane.Error):
            lib.decrypt_project(example("encrypted", "project.enc.xml"), example("encrypted", "summary.xsl"),
                                bytes(32), output)

    @staticmethod
    def _stylesheet() -> str:
        path = os.path.join(support.scratch(), "text.xsl")
        with open(path, "w", encoding="utf-8") as target:
            target.write('<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">'
                         '<xsl:output method="text"/><xsl:param name="suffix" select="\'\'"/>'
                         '<xsl:template match="/"><xsl:value-of select="concat(/*, $suffix)"/></xsl:template>'
                         '</xsl:stylesheet>')
        return path


if __name__ == "__main__":
    unittest.main()
