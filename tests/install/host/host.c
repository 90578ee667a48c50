/* A C host built against an installation, as an integrator builds one: with
 * pkg-config or find_package(Orvane_lib), linked by name, no dlopen. It
 * starts the library, reads a value by XPath, translates a buffer and opens
 * the data file of argv[1] for projection with the templates of the
 * installation folder, which the library finds beside the real path of its
 * file.
 *   host DATA_FILE  ->  "Orvane_lib 1.0.0: 12 elements, 2 formats" */
#include <orvane/Orvane_lib.h>

#include <stdio.h>

int main(int argc, char **argv) {
    T_ErrorReport report;
    short formats[22];
    char *buffer = NULL;
    int size = 0;
    int elements = 0;
    if (argc != 2) {
        fprintf(stderr, "usage: host DATA_FILE\n");
        return 2;
    }
    if (!ORVANE_Init()) {
        fprintf(stderr, "host: ORVANE_Init failed (companions not found beside the library?)\n");
        return 1;
    }
    if (!ORVANE_SetLanguage("fr", "fr", 0, &report) || !ORVANE_XPath_GetInt(argv[1], "count(//*)", &elements) ||
        !ORVANE_TranslateBufferXML("<a>text</a>", &buffer, &size) || size <= 0) {
        fprintf(stderr, "host: a call failed\n");
        return 1;
    }
    ORVANE_FreeBufferXML(&buffer);
    if (!ORVANE_InitialisationXML(0, &report) || !ORVANE_OuvertureTraductionXML(argv[1], formats, &report)) {
        fprintf(stderr, "host: the opening failed with code %d\n", (int)report.m_iCode);
        return 1;
    }
    printf("Orvane_lib %s: %d elements, %d formats\n", ORVANE_VERSION_STRING, elements, (int)formats[1]);
    ORVANE_Close();
    return 0;
}
