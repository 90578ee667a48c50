// The streaming rewrites against a bare libxml2 SAX parse of the same file.
//
// usage: stream_bench [--size MB] [--runs N] [--install DIR] [--dir DIR]
//
// Generates a project document of about MB megabytes (default 300): nested
// groups of parameters with attributes, one text in ten carrying a
// translation code, entities, comments and CDATA sections. Each row runs in
// a child process of its own (its peak memory is the child's maximum
// resident set) and its time is the median of N runs (default 3):
//   sax-empty        xmlSAXUserParseFile with empty callbacks (the floor)
//   translate        ORVANE_ParseAndTranslate (check, translating copy, check)
//   modify-1/1000/10000  ORVANE_FileModificationsEx with that many records
// The library is loaded from DIR (default: the build's staging folder) with
// its real companions and a French dictionary of the codes used.
#include <orvane/Orvane_lib.h>

#include <libxml/parser.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// generate writes this many parameters into each group and makeRecords takes its parameter index
// modulo the same constant, so text and attribute records name parameters that exist in the
// document.
constexpr int kParamsPerGroup = 40;
// Codes in the document run from @P0 to @P999 and writeDictionary defines units P0 to P999 from
// the same constant, so each code drawn has a translation.
constexpr int kCodes = 1000;

struct Options {
    double sizeMb = 300;
    int runs = 3;
    std::string install = ORVANE_STAGE_DIR;
    // Empty means that main creates a temporary work folder and deletes it at the end; a folder
    // given by the caller is kept.
    std::string dir;
};

// Deterministic, so that every machine measures the same document.
struct Rng {
    // The state must not be zero, because shifts and exclusive ors of zero stay zero. generate and
    // makeRecords each start an Rng of their own from this value.
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state);
    }
};

// generate and makeRecords both build names here, which keeps record paths equal to element names.
// Group 7 gives Group_000007; past 999999 the name just gets longer.
std::string groupName(int group) {
    char name[32];
    std::snprintf(name, sizeof name, "Group_%06d", group);
    return name;
}

std::string paramName(int param) {
    char name[32];
    std::snprintf(name, sizeof name, "Param_%03d", param);
    return name;
}

// Returns the number of groups written.
int generate(const std::string &path, double sizeMb) {
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return 0;
    // The DTD has to declare company and unit, since the parameters below refer to them in
    // attributes and texts. Project and Settings form the path prefix that makeRecords uses.
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE Project [\n<!ENTITY company \"Orvane &amp; Partners\">\n<!ENTITY unit \"mm\">\n]>\n"
               "<Project version=\"3\">\n"
               "  <XML_InfosGenerales Application=\"Bench\" TypeFichier=\"Projet\" Format=\"XML\" Version=\"1\"/>\n"
               "  <Settings>\n",
               out);
    // The product is computed in double before the cast, so fractions work: 0.5 gives 524288
    // bytes.
    const long long target = static_cast<long long>(sizeMb * 1024 * 1024);
    Rng rng;
    int groups = 0;
    // The size is tested between groups, so the file passes the target by at most one group and
    // the closing tags.
    while (std::ftell(out) < target) {
        std::string group = groupName(groups);
        std::fprintf(out, "    <%s id=\"%d\" label=\"%s\">\n", group.c_str(), groups,
                     rng.next() % 10 == 0 ? "@T1" : "Group label");
        if (groups % 5 == 0) std::fprintf(out, "      <!-- group %d: generated -->\n", groups);
        for (int p = 0; p < kParamsPerGroup; ++p) {
            std::string param = paramName(p);
            // One draw settles the type, the max attribute and the text of a parameter. With r =
            // 2560 the type is real (remainder 1 by 3), max is 560 and the text is @P10, because
            // 2560 ends in 0 and 2560 >> 8 is 10.
            std::uint32_t r = rng.next();
            std::fprintf(out, "      <%s type=\"%s\" unit=\"&unit;\" min=\"0\" max=\"%u\">", param.c_str(),
                         r % 3 == 0 ? "int" : "real", r % 1000);
            // The first matching test wins. r = 150 leaves 2 by 37 but ends in 0, so it becomes a
            // code; r = 39 reaches the CDATA case, where angle brackets and the ampersand need no
            // escaping; r = 1234 falls through to the number 1234.77.
            if (r % 10 == 0) std::fprintf(out, "@P%u", (r >> 8) % kCodes);
            else if (r % 10 == 1) std::fputs("Made by &company; &lt;ref&gt;", out);
            else if (r % 37 == 2) std::fprintf(out, "<![CDATA[raw <%u> & data]]>", r);
            else std::fprintf(out, "%u.%02u", r % 100000, (r >> 4) % 100);
            std::fprintf(out, "</%s>\n", param.c_str());
        }
        std::fprintf(out, "      <Notes><Note lang=\"fr\">Valeur nominale du groupe %d</Note><Empty/></Notes>\n",
                     groups);
        std::fprintf(out, "    </%s>\n", group.c_str());
        ++groups;
    }
    std::fputs("  </Settings>\n</Project>\n", out);
    std::fclose(out);
    return groups;
}

// Unit ids are the document's codes without the at sign. main names the file bench.xlf, which has
// to agree with the name and extension that openLibrary passes to addDico.
void writeDictionary(const std::string &path) {
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return;
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xliff version=\"1.2\"><file source-language=\"en\" "
               "target-language=\"fr\" datatype=\"plaintext\" original=\"bench\"><body>\n",
               out);
    // A hex escape swallows all hex digits that follow it. It ends in the right place here because
    // a space comes next, and in the loop below because t does; a letter from a to f would need a
    // separate literal.
    std::fputs("<trans-unit id=\"T1\"><source>x</source><target>Libell\xC3\xA9 du groupe</target></trans-unit>\n", out);
    for (int i = 0; i < kCodes; ++i)
        std::fprintf(
            out, "<trans-unit id=\"P%d\"><source>x</source><target>Param\xC3\xA8tre traduit %d</target></trans-unit>\n",
            i, i);
    std::fputs("</body></file></xliff>\n", out);
    std::fclose(out);
}

// Records spread over the document: texts and attributes of existing
// parameters, and a few creations.
std::vector<T_Modification> makeRecords(int count, int groups) {
    std::vector<T_Modification> records(static_cast<std::size_t>(count));
    Rng rng;
    for (int i = 0; i < count; ++i) {
        T_Modification &m = records[static_cast<std::size_t>(i)];
        // Zeroing the record terminates both strings in advance, since the copies below bring no
        // terminator, and leaves bCreateIfMissing off unless it is set.
        std::memset(&m, 0, sizeof m);
        std::uint32_t r = rng.next();
        // The group comes from the whole draw and the parameter from bits 12 and up. With 10
        // groups, r = 8193 gives Group_000003 and Param_002. groups must be above zero, as it is
        // the divisor.
        std::string path = "Project/Settings/" + groupName(static_cast<int>(r % static_cast<std::uint32_t>(groups))) +
                           "/" + paramName(static_cast<int>((r >> 12) % kParamsPerGroup));
        std::string value = "value " + std::to_string(i);
        m.cKind = MODIFICATION_TEXT;
        // In each 150 records, 50 change an attribute, 2 create an element and 98 change a text.
        // Record 2 is a creation, but record 52 leaves 1 by 3 and so is an attribute change.
        if (i % 3 == 1) {
            path += "/max";
            m.cKind = MODIFICATION_ATTRIBUTE;
        } else if (i % 50 == 2) {
            // generate writes no element called Added, so this record needs the creation flag. The
            // draw is reused, so the group stays the same.
            path = "Project/Settings/" + groupName(static_cast<int>(r % static_cast<std::uint32_t>(groups))) + "/Added";
            m.bCreateIfMissing = 1;
        }
        // A long path is cut one byte short of the field, which keeps the final zero. The value is
        // copied whole: for the counts main uses it has at most 10 characters, as in "value 9999".
        std::memcpy(m.szPath, path.data(), std::min(path.size(), sizeof m.szPath - 1));
        std::memcpy(m.szValue, value.data(), value.size());
    }
    return records;
}

// ---- the rows, each run in a child -------------------------------------------------

void emptyStart(void *, const xmlChar *, const xmlChar **) {}
void emptyEnd(void *, const xmlChar *) {}
void emptyCharacters(void *, const xmlChar *, int) {}

bool bareParse(const std::string &file) {
    // Callbacks not set here stay null, so libxml2 builds no tree. The zeroed initialized field
    // also makes it use the startElement and endElement pair instead of the namespace-aware
    // callbacks.
    xmlSAXHandler handler{};
    handler.startElement = emptyStart;
    handler.endElement = emptyEnd;
    handler.characters = emptyCharacters;
    handler.cdataBlock = emptyCharacters;
    return xmlSAXUserParseFile(&handler, nullptr, file.c_str()) == 0;
}

// The pointer types come from the header's declarations through decltype, so a changed signature
// shows up at compile time. The handle is not closed: the child that opened it soon exits.
struct Library {
    void *handle = nullptr;
    decltype(&ORVANE_Init) init = nullptr;
    decltype(&ORVANE_SetLanguage) setLanguage = nullptr;
    decltype(&ORVANE_AddDico) addDico = nullptr;
    decltype(&ORVANE_ParseAndTranslate) parseAndTranslate = nullptr;
    decltype(&ORVANE_FileModificationsEx) fileModificationsEx = nullptr;
};

bool openLibrary(const Options &o, Library &lib) {
    // This loads the copy that main placed in the work folder. RTLD_NOW resolves the symbols at
    // once, so a missing one fails here and binding costs nothing during the timed call.
    lib.handle = dlopen((o.dir + "/install/libOrvane_lib.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib.handle == nullptr) {
        std::fprintf(stderr, "stream_bench: %s\n", dlerror());
        return false;
    }
    lib.init = reinterpret_cast<decltype(lib.init)>(dlsym(lib.handle, "ORVANE_Init"));
    lib.setLanguage = reinterpret_cast<decltype(lib.setLanguage)>(dlsym(lib.handle, "ORVANE_SetLanguage"));
    lib.addDico = reinterpret_cast<decltype(lib.addDico)>(dlsym(lib.handle, "ORVANE_AddDico"));
    lib.parseAndTranslate =
        reinterpret_cast<decltype(lib.parseAndTranslate)>(dlsym(lib.handle, "ORVANE_ParseAndTranslate"));
    lib.fileModificationsEx =
        reinterpret_cast<decltype(lib.fileModificationsEx)>(dlsym(lib.handle, "ORVANE_FileModificationsEx"));
    T_ErrorReport report{};
    // The chain keeps the order init, language, dictionary, and stops at the first step that
    // fails.
    return lib.init && lib.init() && lib.setLanguage("fr", "fr", 0, &report) &&
           lib.addDico(o.dir.c_str(), "bench", "xlf", "fr", &report);
}

struct Measure {
    double seconds = 0;  // median
    long peakKb = 0;     // largest of the runs
    bool ok = true;
};

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// row: "sax-empty", "translate" or "modify-N".
Measure measure(const Options &o, const std::string &row, const std::string &file, int groups) {
    Measure result;
    std::vector<double> times;
    for (int run = 0; run < o.runs; ++run) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return Measure{0, 0, false};
        // Empties the stdio buffers before the fork, so that the child holds no copy of pending
        // text that could be printed twice.
        std::fflush(nullptr);
        pid_t child = fork();
        if (child == 0) {
            close(pipeFds[0]);
            bool ok = true;
            double seconds = 0;
            if (row == "sax-empty") {
                double start = now();
                ok = bareParse(file);
                seconds = now() - start;
            } else {
                Library lib;
                ok = openLibrary(o, lib);
                std::vector<T_Modification> records;
                if (row.compare(0, 7, "modify-") == 0) records = makeRecords(std::atoi(row.c_str() + 7), groups);
                std::string out = o.dir + "/out.xml";
                // The clock starts after the library, the dictionary and the records are ready.
                // They are left out of the time but still count in the child's peak memory.
                double start = now();
                if (ok && row == "translate") {
                    T_ErrorReport report{};
                    ok = lib.parseAndTranslate(file.c_str(), out.c_str(), &report) == 1;
                } else if (ok) {
                    ok = lib.fileModificationsEx(file.c_str(), out.c_str(), static_cast<int>(records.size()),
                                                 records.data(), 0) == 1;
                }
                seconds = now() - start;
            }
            // A negative time tells the parent that the work failed.
            if (!ok) seconds = -1;
            ssize_t written = write(pipeFds[1], &seconds, sizeof seconds);
            _exit(written == static_cast<ssize_t>(sizeof seconds) ? 0 : 1);
        }
        // The parent must drop its write end before reading; otherwise a child that died without
        // writing would leave read waiting forever for the end of the pipe.
        close(pipeFds[1]);
        double seconds = -1;
        ssize_t got = read(pipeFds[0], &seconds, sizeof seconds);
        close(pipeFds[0]);
        int status = 0;
        rusage usage{};
        // wait4 reports the usage of this one child, whereas getrusage for children would give the
        // largest of all those waited for so far. Linux counts ru_maxrss in KiB.
        wait4(child, &status, 0, &usage);
        if (got != static_cast<ssize_t>(sizeof seconds) || seconds < 0) result.ok = false;
        times.push_back(seconds);
        result.peakKb = std::max(result.peakKb, usage.ru_maxrss);
    }
    std::sort(times.begin(), times.end());
    // Three runs take index 1; an even count takes the upper of the two middle values. main keeps
    // runs at 1 or more, so the list is not empty.
    result.seconds = times[times.size() / 2];
    return result;
}

bool copyTo(const std::string &from, const std::string &to) {
    std::FILE *in = std::fopen(from.c_str(), "rb");
    if (in == nullptr) return false;
    std::FILE *out = std::fopen(to.c_str(), "wb");
    if (out == nullptr) {
        std::fclose(in);
        return false;
    }
    std::vector<char> block(1 << 16);
    std::size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), in)) > 0) std::fwrite(block.data(), 1, n, out);
    std::fclose(in);
    // The last buffered bytes reach the file when it is closed, so the result of fclose decides
    // success.
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the argument after the option and moves i past it, so the loop does not read it as
        // an option. A missing value ends the program with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "stream_bench: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--size") o.sizeMb = std::atof(value().c_str());
        else if (a == "--runs") o.runs = std::max(1, std::atoi(value().c_str()));
        else if (a == "--install") o.install = value();
        else if (a == "--dir") o.dir = value();
        else {
            std::fprintf(stderr, "usage: stream_bench [--size MB] [--runs N] [--install DIR] [--dir DIR]\n");
            return 2;
        }
    }
    // Must be noted before dir is filled in, because it decides whether the folder is deleted at
    // the end.
    bool ownDir = o.dir.empty();
    if (ownDir) {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        char pattern[] = "/tmp/stream-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return 1;
        o.dir = pattern;
    }
    // With a reused --dir these folders may exist already; mkdir then changes nothing and the
    // copies below overwrite the old files.
    mkdir((o.dir + "/install").c_str(), 0755);
    mkdir((o.dir + "/install/Work").c_str(), 0755);
    mkdir((o.dir + "/install/Modeles").c_str(), 0755);
    for (const char *name : {"libOrvane_lib.so", "lexiconLib.so", "CharsetBridge.so"})
        if (!copyTo(o.install + "/" + name, o.dir + "/install/" + name)) {
            std::fprintf(stderr, "stream_bench: cannot copy %s from %s\n", name, o.install.c_str());
            return 1;
        }
    writeDictionary(o.dir + "/bench.xlf");
    const std::string file = o.dir + "/project.xml";
    std::fprintf(stderr, "generating %.0f MB...\n", o.sizeMb);
    int groups = generate(file, o.sizeMb);
    struct stat info {};
    stat(file.c_str(), &info);
    // Rates use the real size, since generate overshoots the size asked for.
    const double mb = static_cast<double>(info.st_size) / (1024.0 * 1024.0);

    std::printf("document: %.1f MB, %d groups, median of %d runs\n\n", mb, groups, o.runs);
    std::printf("%-22s %9s %9s %10s %11s %14s\n", "row", "seconds", "MB/s", "peak MB", "time/floor", "time/3 floors");
    // The floor is measured once, ahead of the other rows because they are divided by it, and the
    // loop reuses it for the sax-empty row.
    const Measure floor = measure(o, "sax-empty", file, groups);
    for (const char *row : {"sax-empty", "translate", "modify-1", "modify-1000", "modify-10000"}) {
        Measure m = std::string(row) == "sax-empty" ? floor : measure(o, row, file, groups);
        if (!m.ok) {
            std::printf("%-22s failed\n", row);
            continue;
        }
        double rate = mb / m.seconds;
        bool threePasses = std::string(row) != "sax-empty";
        // For example, 9 s against a floor of 2 s prints 4.50x and, over three floors, 1.50x. MB/s
        // counts the document once, even for rows that parse it three times.
        std::printf("%-22s %9.3f %9.1f %10.1f %10.2fx %13.2fx\n", row, m.seconds, rate,
                    static_cast<double>(m.peakKb) / 1024.0, m.seconds / floor.seconds,
                    m.seconds / (floor.seconds * (threePasses ? 3 : 1)));
        std::fflush(stdout);
    }
    std::printf("\ntranslate and modify-N each parse the file three times (check, copy, check of the copy);\n"
                "the floor is one parse; time/3 floors compares them with three bare parses.\n"
                "The peak of modify-N includes the caller's records and the library's working copy\n"
                "(1154 bytes each).\n");
    if (ownDir) {
        std::string command = "rm -rf '" + o.dir + "'";
        if (std::system(command.c_str()) != 0) return 1;
    }
    return 0;
}
