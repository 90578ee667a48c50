// The held-open XPath file against bare libxml2 and xmllint, side by side:
// the opening (time and peak memory of a process that opens and closes,
// against `xmllint --noout`), plain location paths and other expressions
// read on the held file (against libxml2's own evaluation of the text), and
// the one-shot read (against `xmllint --xpath`).
//
// usage: orvane_xpath_bench [--lib libOrvane_lib.so] [--keep DIR] [SIZE_MB...]
//   (default sizes 50 200; the documents are generated in a temporary folder)
#include <orvane/Orvane_lib.h>

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Exports {
    decltype(&ORVANE_XPath_Open) Open = nullptr;
    decltype(&ORVANE_XPath_GetIntEx) GetIntEx = nullptr;
    decltype(&ORVANE_XPath_GetStringEx) GetStringEx = nullptr;
    decltype(&ORVANE_XPath_GetInt) GetInt = nullptr;
    decltype(&ORVANE_XPath_Close) Close = nullptr;
};

// Succeeds only if all five functions are found, so callers can use any of them without a test.
// The handle is not kept, and the library stays loaded until the process ends.
bool load(const std::string &path, Exports &api) {
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
        return false;
    }
    api.Open = reinterpret_cast<decltype(api.Open)>(dlsym(handle, "ORVANE_XPath_Open"));
    api.GetIntEx = reinterpret_cast<decltype(api.GetIntEx)>(dlsym(handle, "ORVANE_XPath_GetIntEx"));
    api.GetStringEx = reinterpret_cast<decltype(api.GetStringEx)>(dlsym(handle, "ORVANE_XPath_GetStringEx"));
    api.GetInt = reinterpret_cast<decltype(api.GetInt)>(dlsym(handle, "ORVANE_XPath_GetInt"));
    api.Close = reinterpret_cast<decltype(api.Close)>(dlsym(handle, "ORVANE_XPath_Close"));
    return api.Open && api.GetIntEx && api.GetStringEx && api.GetInt && api.Close;
}

// A project document: Settings with 100 groups of 100 parameters, then data
// records (attributes, entities, comments, CDATA) up to the size asked for.
std::string generate(const std::string &dir, int megabytes) {
    std::string path = dir + "/xpath_" + std::to_string(megabytes) + ".xml";
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return std::string();
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project name=\"bench\">\n  <Settings>\n", out);
    // A parameter's value is 7g + 3p and a half, so Group_003/Param_001 holds 24.5. The largest
    // whole part is 990, so the modulo does not wrap with these counts.
    for (int g = 0; g < 100; ++g) {
        std::fprintf(out, "    <Group_%03d name=\"g%d\">\n", g, g);
        for (int p = 0; p < 100; ++p)
            std::fprintf(out, "      <Param_%03d unit=\"mm\">%d.5</Param_%03d>\n", p, (g * 7 + p * 3) % 1000, p);
        std::fprintf(out, "    </Group_%03d>\n", g);
    }
    std::fputs("  </Settings>\n  <Data>\n", out);
    long target = static_cast<long>(megabytes) * 1024 * 1024;
    // The loop ends once the file reaches the target, which it passes by at most one record and
    // the closing tags. Record 1000 has kind k6 and the value 3000; the expression on @id='1000'
    // needs a document large enough to hold it.
    for (long n = 0; std::ftell(out) < target; ++n)
        std::fprintf(out,
                     "    <Record id=\"%ld\" kind=\"k%ld\"><Name>Item &amp; %ld</Name><Value>%ld</Value>"
                     "<!-- note --><Text><![CDATA[a<b]]></Text></Record>\n",
                     n, n % 7, n, n * 3);
    std::fputs("  </Data>\n</Project>\n", out);
    std::fclose(out);
    return path;
}

// Negative seconds mean that the child failed.
struct ProcessCost {
    double seconds = 0;
    long peakKiB = 0;
};

// Runs body in a child process: its wall time from fork to exit and its peak memory.
ProcessCost inChild(const std::function<int()> &body) {
    std::fflush(nullptr);
    auto start = Clock::now();
    pid_t child = fork();
    // The return value of body becomes the exit code, so 0 must mean success. _exit skips the exit
    // handlers and stdio buffers inherited from the parent.
    if (child == 0) _exit(body());
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    ProcessCost cost;
    cost.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    cost.peakKiB = usage.ru_maxrss;
    // Death by a signal and a nonzero exit code both count as failure; the peak memory is still
    // filled in.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) cost.seconds = -1;
    return cost;
}

ProcessCost command(const std::vector<std::string> &arguments) {
    return inChild([&] {
        int null = ::open("/dev/null", O_WRONLY);
        // Output goes to /dev/null, so the tool's text and errors do not mix with the table.
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char *> argv;
        for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        // execvp looks the program up in PATH and returns only when it cannot start it. The 127
        // that follows then reaches inChild as a failure.
        execvp(argv[0], argv.data());
        return 127;
    });
}

// The median of several runs of a process.
ProcessCost median(int runs, const std::function<ProcessCost()> &run) {
    std::vector<ProcessCost> costs;
    for (int i = 0; i < runs; ++i) costs.push_back(run());
    // Runs are ordered by time alone, so the peak memory returned is that of the median run, not a
    // median of the peaks. A failed run, at -1, sorts first: one failure in three gives the faster
    // good run, two give -1.
    std::sort(costs.begin(), costs.end(),
              [](const ProcessCost &a, const ProcessCost &b) { return a.seconds < b.seconds; });
    return costs[costs.size() / 2];
}

// Microseconds per call: the median of five rounds of `calls` calls.
double perCall(int calls, const std::function<void()> &call) {
    std::vector<double> rounds;
    for (int round = 0; round < 5; ++round) {
        auto start = Clock::now();
        for (int i = 0; i < calls; ++i) call();
        rounds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[2];
}

// Runs body in a child process and gives back the figures it computed. Each
// side of a comparison parses its own document in a fresh process: where a
// tree lands in memory changes a whole-tree walk by a fifth, and in one
// process the first tree parsed is the one favoured.
std::vector<double> figuresInChild(const std::function<std::vector<double>()> &body) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::vector<double> figures = body();
        // One write carries all the figures. The nine that benchSize expects take 72 bytes, which
        // fit in the pipe, so the child does not wait for the reader.
        ssize_t written = write(fds[1], figures.data(), figures.size() * sizeof(double));
        _exit(written == static_cast<ssize_t>(figures.size() * sizeof(double)) ? 0 : 1);
    }
    // Without this close the read loop below would not see the end of the pipe, because the parent
    // itself would still hold a write end.
    close(fds[1]);
    std::vector<double> figures;
    double figure;
    while (read(fds[0], &figure, sizeof figure) == static_cast<ssize_t>(sizeof figure)) figures.push_back(figure);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A body that gives up sends nothing and the list comes back empty, so the caller has to check
    // the number of figures.
    return figures;
}

struct Expression {
    const char *text;
    // Calls in each of the five rounds of perCall: low for expressions that go through the records
    // or the whole tree, high for those that stay within Settings.
    int calls;
};

// The ratio is ours divided by theirs, so 2 against 8 prints 0.25 and lower is better for the
// library. A zero or negative reference prints 0.00.
void row(const char *what, const char *against, double ours, double theirs, const char *unit) {
    std::printf("| %-62s | %-34s | %12.3f | %12.3f | %6.2f |  %s\n", what, against, ours, theirs,
                theirs > 0 ? ours / theirs : 0.0, unit);
}

void benchSize(const std::string &library, const std::string &path, int megabytes) {
    std::printf("\n### %d MB (%s)\n\n", megabytes, path.c_str());
    std::printf("| %-62s | %-34s | %12s | %12s | %6s |\n", "operation", "against", "ours", "theirs", "ratio");

    ProcessCost lint = median(3, [&] { return command({"xmllint", "--noout", path}); });
    ProcessCost open = median(3, [&] {
        return inChild([&] {
            Exports child;
            // main has already loaded the library, so dlopen in this forked child finds it in
            // place and the names are just looked up again.
            if (!load(library, child) || !child.Open(path.c_str())) return 1;
            child.Close();
            return 0;
        });
    });
    row("ORVANE_XPath_Open + Close (process, s)", "xmllint --noout (process)", open.seconds, lint.seconds, "s");
    row("ORVANE_XPath_Open + Close (peak memory, MiB)", "xmllint --noout (peak memory)", open.peakKiB / 1024.0,
        lint.peakKiB / 1024.0, "MiB");

    const char *plain = "/Project/Settings/Group_003/Param_001";
    std::string number = std::string("number(") + plain + ")";
    ProcessCost oneShot = median(3, [&] {
        return inChild([&] {
            Exports child;
            int value = 0;
            // The one-shot call takes the file path itself, so no Open comes before it. The
            // conditional turns success into exit code 0.
            return load(library, child) && child.GetInt(path.c_str(), number.c_str(), &value) ? 0 : 1;
        });
    });
    ProcessCost lintXPath = median(3, [&] { return command({"xmllint", "--xpath", number, path}); });
    row("ORVANE_XPath_GetInt one-shot (process, s)", "xmllint --xpath (process)", oneShot.seconds, lintXPath.seconds,
        "s");

    // The parentheses keep libxml2 from its streaming evaluation of a simple path, so the same
    // node is also timed through the ordinary evaluator.
    std::string enclosed = std::string("(") + plain + ")";
    // The values follow from generate: count of Group_050 is 100, the sum over Group_001 is 15600,
    // and count(//Param_007) is 100, one for each group.
    const Expression others[] = {
        {"count(/Project/Settings/Group_050/*)", 20000},
        {"/Project/Settings/Group_099/Param_099/@unit", 20000},
        {"/Project/Settings/Group_010[@name='g10']/Param_005", 20000},
        {"sum(/Project/Settings/Group_001/*)", 20000},
        {"count(/Project/Data/Record)", 3},
        {"/Project/Data/Record[@id='1000']/Value", 3},
        {"count(//Param_007)", 3},
    };
    // The order of the figures is a contract with the rows printed below: index 0 is GetIntEx on
    // the plain path, 1 is GetStringEx, and the expressions start at 2. The other child keeps the
    // same layout.
    std::vector<double> ours = figuresInChild([&] {
        std::vector<double> figures;
        Exports child;
        if (!load(library, child) || !child.Open(path.c_str())) return figures;
        int value = 0;
        char buffer[256];
        figures.push_back(perCall(100000, [&] { child.GetIntEx(plain, &value); }));
        figures.push_back(perCall(100000, [&] { child.GetStringEx(plain, buffer, sizeof buffer, 0); }));
        for (const Expression &other : others)
            figures.push_back(perCall(other.calls, [&] { child.GetIntEx(other.text, &value); }));
        child.Close();
        return figures;
    });
    std::vector<double> theirs = figuresInChild([&] {
        std::vector<double> figures;
        // Parsed as the held file is parsed.
        xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_COMPACT);
        xmlXPathContextPtr context = xmlXPathNewContext(doc);
        // Returns a callable that keeps just the pointer to the expression, so the text must
        // outlive it; enclosed and others both live until benchSize returns.
        auto number = [context](const char *expression) {
            return [context, expression] {
                xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST expression, context);
                (void)xmlXPathCastToNumber(result);
                // Each evaluation allocates a new result object, which has to be freed here or
                // memory would grow with every call.
                xmlXPathFreeObject(result);
            };
        };
        // The unparenthesised path is streamed through the document, hence 3 calls a round against
        // 100000 for the form in parentheses.
        figures.push_back(perCall(3, number(plain)));
        figures.push_back(perCall(100000, number(enclosed.c_str())));
        for (const Expression &other : others) figures.push_back(perCall(other.calls, number(other.text)));
        // The context refers to the document, so it is freed first.
        xmlXPathFreeContext(context);
        xmlFreeDoc(doc);
        return figures;
    });
    std::size_t count = sizeof others / sizeof others[0];
    // Two plain-path figures and seven expressions make nine. A side that failed to load or open
    // returns none, and indexing its list would run past the end.
    if (ours.size() != count + 2 || theirs.size() != count + 2) {
        std::printf("the XPath reads could not be measured\n");
        return;
    }
    row("GetIntEx plain path (us)", "xmlXPathEvalExpression (streams)", ours[0], theirs[0], "us");
    row("GetIntEx plain path (us)", "the same in parentheses", ours[0], theirs[1], "us");
    row("GetStringEx plain path (us)", "the same in parentheses", ours[1], theirs[1], "us");
    for (std::size_t i = 0; i < count; ++i) {
        std::string what = std::string("GetIntEx ") + others[i].text + " (us)";
        row(what.c_str(), "xmlXPathEvalExpression + number", ours[i + 2], theirs[i + 2], "us");
    }
}

}  // namespace

int main(int argc, char **argv) {
    std::string library, keep;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // An option without its value falls through to the number test, where atoi gives 0, and so
        // ends in the usage message, as does any other text that does not start with a positive
        // number.
        if (argument == "--lib" && i + 1 < argc) library = argv[++i];
        else if (argument == "--keep" && i + 1 < argc) keep = argv[++i];
        else if (std::atoi(argv[i]) > 0) sizes.push_back(std::atoi(argv[i]));
        else {
            std::fprintf(stderr, "usage: %s [--lib libOrvane_lib.so] [--keep DIR] [SIZE_MB...]\n", argv[0]);
            return 2;
        }
    }
    if (sizes.empty()) sizes = {50, 200};
    if (library.empty()) {
        std::string self(4096, '\0');
        ssize_t length = readlink("/proc/self/exe", &self[0], self.size());
        // readlink adds no terminator, so the string is cut to the length returned. If it fails,
        // self is empty, rfind + 1 wraps to 0 and the path becomes relative to the current folder.
        self.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        library = self.substr(0, self.rfind('/') + 1) + "../stage/libOrvane_lib.so";
    }
    Exports api;
    // Loading here stops a wrong library path before any document is generated. The benchmarks
    // load their own Exports in the children.
    if (!load(library, api)) return 1;
    std::string dir = keep;
    if (dir.empty()) {
        char pattern[] = "/tmp/orvane-xpath-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return 1;
        dir = pattern;
    }
    std::printf("Held-open XPath against libxml2 %s and xmllint; ratio = ours / theirs\n", xmlParserVersion);
    for (int megabytes : sizes) {
        std::string path = generate(dir, megabytes);
        if (path.empty()) return 1;
        benchSize(library, path, megabytes);
        // Deleting each document before the next keeps a single one on disk, and rmdir at the end
        // needs the folder empty. With --keep both are skipped.
        if (keep.empty()) unlink(path.c_str());
    }
    if (keep.empty()) rmdir(dir.c_str());
    return 0;
}
