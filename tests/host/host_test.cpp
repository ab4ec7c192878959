// The console host run as a user runs it: input lines on standard input,
// answers on standard output, errors on standard error, and the exit status.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Where the host's standard output goes.
enum class Output { File, Closed, Full };

struct HostCase {
    const char* name;
    std::string input;
    Output output;
    std::string out;
    std::string err;
    int status;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct HostRun {
    std::string out;
    std::string err;
    int status = -1;
};

// Runs the host with `input` on standard input; standard output as asked.
HostRun runHost(const std::string& input, Output output) {
    const std::string base =
        std::string(std::getenv("KQ_TEST_DIR") ? std::getenv("KQ_TEST_DIR") : "/tmp") +
        "/host_test_" + std::to_string(getpid());
    const std::string in = base + ".in", out = base + ".out", err = base + ".err",
                      config = base + ".config";
    writeFile(in, input);
    writeFile(out, "");
    const pid_t child = fork();
    if (child == 0) {
        const int inFd = open(in.c_str(), O_RDONLY);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(inFd, STDIN_FILENO);
        dup2(errFd, STDERR_FILENO);
        if (output == Output::Closed) {
            close(STDOUT_FILENO);
        } else {
            const int outFd = output == Output::Full
                                  ? open("/dev/full", O_WRONLY)
                                  : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(outFd, STDOUT_FILENO);
        }
        unsetenv("KQE_INSTALL");
        // The user's own settings stay out of the answers.
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        execl(KQ_HOST_PROGRAM, KQ_HOST_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    HostRun run;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readFile(out);
    run.err = readFile(err);
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(err.c_str());
    std::filesystem::remove_all(config);
    return run;
}

using namespace std::string_literals;

const HostCase kCases[] = {
    {"PlainReadAndSet", "feature warningEventsOnly 1\nfeature warningEventsOnly\n", Output::File,
     "warningEventsOnly = 1\n", "", 0},
    // A NUL in a name is part of it: no switch is set, and it is shown escaped.
    {"NameWithAnEmbeddedNul", "feature warningEventsOnly\0garbage 7\nfeature warningEventsOnly\n"s,
     Output::File, "warningEventsOnly = 0\n",
     "ORVANE:feature:unknownFeature: Unknown switch \"warningEventsOnly\\0garbage\".\n", 0},
    // Control characters the host echoes reach the terminal as escapes.
    {"ControlBytesInEchoedNames",
     "feature \x1b[31mred 1\nfoo\x1b]0;title\x07\nfeature a\x7f\xc2\x9b"
     "b\n",
     Output::File, "",
     "ORVANE:feature:unknownFeature: Unknown switch \"\\x1b[31mred\".\n"
     "error: unknown command 'foo\\x1b]0;title\\x07'\n"
     "ORVANE:feature:unknownFeature: Unknown switch \"a\\x7f\\x9bb\".\n",
     0},
    {"ControlBytesInAnUnderstoodLine", "threads 1 \x01\n", Output::File, "",
     "error: cannot understand 'threads 1 \\x01'\n", 0},
    // Numbers as typed: infinite, NaN and beyond the double range.
    {"NumbersAsTyped",
     "feature diagnosticRingEnable 1e999\nfeature diagnosticRingEnable -Inf\n"
     "feature diagnosticRingEnable nan\nfeature diagnosticRingEnable "s +
         std::string(400, '9') + "\n",
     Output::File, "",
     "ORVANE:feature:invalidRingSize: The ring size must be a number from 0 to "
     "18446744073709551615, not INF.\n"
     "ORVANE:feature:invalidRingSize: The ring size must be a number from 0 to "
     "18446744073709551615, not -INF.\n"
     "ORVANE:feature:invalidRingSize: The ring size must be a number from 0 to "
     "18446744073709551615, not NaN.\n"
     "ORVANE:feature:invalidRingSize: The ring size must be a number from 0 to "
     "18446744073709551615, not INF.\n",
     0},
    {"WordThatIsNoNumberStaysText",
     "feature diagnosticRingEnable 1e999x\nfeature warningEventsOnly\n", Output::File,
     "warningEventsOnly = 0\n", "", 0},
    {"ThreadCountErrorNamesTheValueGiven", "threads -2147483649\nthreads 2\nthreads\n",
     Output::File, "2\n2\n",
     "ORVANE:Multicore:IllegalNumComputationalThreads: The number of computational threads "
     "must be a nonnegative integer, not -2147483649.\n",
     0},
    // Every error the user sees names its identifier, with the catalog's text.
    {"ErrorsCarryTheirIdentifier",
     "format \xff\nformat nosuch\nformat user caf\xc3\xa9\nmore 0\nmore x\nformat show\n",
     Output::File, "format: short, loose\n",
     "ORVANE:format:UnknownOption: Unknown display format \"\xef\xbf\xbd\".\n"
     "ORVANE:format:UnknownOption: Unknown display format \"nosuch\".\n"
     "ORVANE:format:UnknownOption: Unknown display format \"caf\xc3\xa9\".\n"
     "ORVANE:ox:cannedError: Error 15.\n"
     "ORVANE:ox:cannedError: Error 15.\n",
     0},
    {"WordsAfterExitAreRefused", "exit now\nfeature warningEventsOnly\nexit\nfeature x\n",
     Output::File, "warningEventsOnly = 0\n", "error: cannot understand 'exit now'\n", 0},
    // Diagnostic records never reach standard output by default.
    {"DiagnosticsSpecWithoutDestination",
     "feature diagnosticSpec all\nfeature warningEventsOnly\nfeature nosuch\n", Output::File,
     "warningEventsOnly = 0\n", "ORVANE:feature:unknownFeature: Unknown switch \"nosuch\".\n", 0},
    // Output that cannot be written: said once, and the status says so.
    {"ClosedOutput", "feature warningEventsOnly\nversion\nfeature warningEventsOnly\n",
     Output::Closed, "", "error: cannot write to standard output: Bad file descriptor\n", 1},
    {"FullOutput", "feature warningEventsOnly\nversion\nfeature warningEventsOnly\n", Output::Full,
     "", "error: cannot write to standard output: No space left on device\n", 1},
    {"FullOutputWithNothingToWrite", "% nothing\n\n", Output::Full, "", "", 0},
    // Arrays: displayed through the matrix printer in the current format,
    // spacing and width; a trailing ";" only stores.
    {"ArrayAssignment", "format compact\nx = [1.5 2 3; 4 5 6]\n", Output::File,
     "x =\n"
     "    1.5000    2.0000    3.0000\n"
     "    4.0000    5.0000    6.0000\n",
     "", 0},
    {"ArraysStoredRecalledAndInBlocks",
     "format compact\ny = 1:3;\ny\nwidth 15\n[0.5 1.5]\nformat loose\nwidth 80\nz = 1e3:1e3:2e3\n",
     Output::File,
     "y =\n"
     "     1     2     3\n"
     "ans =\n"
     "  Column 1\n"
     "    0.5000\n"
     "  Column 2\n"
     "    1.5000\n"
     "\nz =\n\n"
     "        1000        2000\n\n",
     "", 0},
    {"MalformedArrays", "x = [1 2\nz = 1:2:\nw = 3 +\nwidth 0\nx\n", Output::File, "",
     "error: expected ']' at column 9 of 'x = [1 2'\n"
     "error: expected a number at column 9 of 'z = 1:2:'\n"
     "error: unexpected text at column 7 of 'w = 3 +'\n"
     "error: cannot understand 'width 0'\n"
     "error: unknown command 'x'\n",
     0},
    // The one-line form of an array as a container shows it: whole, shortened
    // with its size text, or too wide.
    {"CompactForms",
     "compact ones(1,100) 30\nv = [1 12345.678 0.5];\ncompact v 80\ncompact v 5\n"
     "compact sparse([0 0 3]) Inf\ncompact [1 2 10\ncompact w 10\ncompact v wide\n",
     Output::File,
     "1 1 1 1 1 ... (1x100 double)\n"
     "1 1.2346e+04 0.5000\n"
     "exceeds width 5\n"
     "0 0 3\n",
     "error: expected ']' at column 5 of '[1 2'\n"
     "error: no value named 'w'\n"
     "error: cannot understand 'compact v wide'\n",
     0},
};

void PrintTo(const HostCase& c, std::ostream* os) {
    *os << c.name;
}

class Host : public testing::TestWithParam<HostCase> {};

TEST_P(Host, AnswersErrorsAndStatus) {
    const HostCase& c = GetParam();
    const HostRun run = runHost(c.input, c.output);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Lines, Host, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// cat reads code files through the code-file readers and ".p" files raw.
TEST(HostCat, CodeFilesAndPFiles) {
    const std::string dir =
        std::string(std::getenv("KQ_TEST_DIR") ? std::getenv("KQ_TEST_DIR") : "/tmp") +
        "/host_cat_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    writeFile(dir + "/a.Q", "x = 1;\n");
    writeFile(dir + "/b.qapp", "\xEF\xBB\xBFy");
    writeFile(dir + "/c.p", "PBYTES"s + '\0');
    writeFile(dir + "/d.tfx", "junk");
    writeFile(dir + "/e.txt", "plain\n");
    const HostRun run =
        runHost("cat " + dir + "/a.Q\ncat " + dir + "/b.qapp\ncat " + dir + "/c.p\ncat " + dir +
                    "/d.tfx\ncat " + dir + "/e.txt\ncat " + dir + "/none.q\n",
                Output::File);
    EXPECT_EQ(run.out, "x = 1;\ny\n7 bytes\nplain\n");
    EXPECT_EQ(run.err, "ORVANE:fileio:cantOpenFile: Unable to open file \"" + dir + "/d.tfx\".\n" +
                           dir + "/none.q: not read (1)\n");
    EXPECT_EQ(run.status, 0);
    for (const char* name : {"a.Q", "b.qapp", "c.p", "d.tfx", "e.txt"}) {
        std::remove((dir + "/" + name).c_str());
    }
    rmdir(dir.c_str());
}

}  // namespace
