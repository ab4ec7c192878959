// The console host run as a user runs it: input lines on standard input,
// answers on standard output, errors on standard error, and the exit status.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "services/filesystem/fs_support.hpp"
#include "support/files.hpp"

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// Where the host's standard output goes: a file, nowhere (closed), a full
// device, or a pipe whose reader has gone (with SIGPIPE ignored). With
// FullErrors, standard output goes to a file and standard error to a full
// device.
enum class Output { File, Closed, Full, ClosedPipe, FullErrors };

struct HostCase {
    const char* name;
    std::string input;
    Output output;
    std::string out;
    std::string err;
    int status;
};

struct HostRun {
    std::string out;
    std::string err;
    int status = -1;
};

// Where a run's input and output live.
struct HostFiles {
    std::string in, out, err;
    // The user's folders: the run's own, so no settings of the machine's
    // user reach it.
    std::string home;

    HostFiles() {
        const std::string base =
            std::string(std::getenv("KQ_TEST_DIR") ? std::getenv("KQ_TEST_DIR") : "/tmp") +
            "/host_test_" + std::to_string(getpid());
        in = base + ".in";
        out = base + ".out";
        err = base + ".err";
        home = base + ".home";
        writeFile(out, "");
        std::filesystem::create_directories(home);
    }
    ~HostFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
        std::remove(in.c_str());
        std::remove(out.c_str());
        std::remove(err.c_str());
    }
};

// Starts the host with standard input from `inFd` (closed here) and
// standard output as asked.
pid_t startHost(int inFd, Output output, const HostFiles& files) {
    int pipeFds[2] = {-1, -1};
    if (output == Output::ClosedPipe && pipe(pipeFds) == 0) {
        close(pipeFds[0]);  // the reader is gone before the host writes
    }
    const pid_t child = fork();
    if (child == 0) {
        const int errFd = output == Output::FullErrors
                              ? open("/dev/full", O_WRONLY)
                              : open(files.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(inFd, STDIN_FILENO);
        dup2(errFd, STDERR_FILENO);
        if (output == Output::Closed) {
            close(STDOUT_FILENO);
        } else if (output == Output::ClosedPipe) {
            signal(SIGPIPE, SIG_IGN);
            dup2(pipeFds[1], STDOUT_FILENO);
        } else {
            const int outFd = output == Output::Full
                                  ? open("/dev/full", O_WRONLY)
                                  : open(files.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(outFd, STDOUT_FILENO);
        }
        unsetenv("KQE_INSTALL");
        setenv("XDG_CONFIG_HOME", (files.home + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (files.home + "/data").c_str(), 1);
        execl(KQ_HOST_PROGRAM, KQ_HOST_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(inFd);
    if (pipeFds[1] >= 0) {
        close(pipeFds[1]);
    }
    return child;
}

// Waits for the host to end: its output, errors and status.
HostRun finishHost(pid_t child, const HostFiles& files) {
    HostRun run;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readFile(files.out);
    run.err = readFile(files.err);
    return run;
}

// Runs the host with `input` on standard input; standard output as asked.
HostRun runHost(const std::string& input, Output output) {
    const HostFiles files;
    writeFile(files.in, input);
    return finishHost(startHost(open(files.in.c_str(), O_RDONLY), output, files), files);
}

using namespace std::string_literals;

// What follows the error about a line the host does not understand: the
// commands it knows (those of the README's table).
const std::string kCommands =
    "commands: cat, compact, diary, dir, exit, feature, format, more, prefdir, profile, sleep, "
    "threads, version, width, wrap, NAME = EXPR, NAME, EXPR\n";

// Brackets, and conversions, nested deeper than the reader goes.
const std::string kDeepBrackets = "x = " + std::string(5000, '[') + "1" + std::string(5000, ']');
std::string deepCalls() {
    std::string calls;
    for (int i = 0; i < 10000; ++i) {
        calls += "double(";
    }
    return calls + "1" + std::string(10000, ')');
}
const std::string kDeepCalls = deepCalls();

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
     "error: unknown command 'foo\\x1b]0;title\\x07'\n" +
         kCommands + "ORVANE:feature:unknownFeature: Unknown switch \"a\\x7f\\x9bb\".\n",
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
    // Errors that standard error cannot take leave the status to say so.
    {"FullErrorOutput", "nosuch\nfeature warningEventsOnly\n", Output::FullErrors,
     "warningEventsOnly = 0\n", "", 1},
    {"FullErrorOutputWithNoErrors", "feature warningEventsOnly\n", Output::FullErrors,
     "warningEventsOnly = 0\n", "", 0},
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
     "error: unknown command 'x'\n" +
         kCommands,
     0},
    // Nesting is bounded: a parse error that names the depth, and the
    // session and its values go on.
    {"DeepNestingIsAParseError",
     "format compact\ny = 7;\n" + kDeepBrackets + "\n" + kDeepCalls + "\ny\n", Output::File,
     "y =\n     7\n",
     "error: expressions nest deeper than 200 levels at column 205 of '" + kDeepBrackets +
         "'\nerror: expressions nest deeper than 200 levels at column 1401 of '" + kDeepCalls +
         "'\n",
     0},
    {"CrLfIsOneLineEnd", "format compact\r\nx = [1 2]\r\nfeature warningEventsOnly\r\n",
     Output::File, "x =\n     1     2\nwarningEventsOnly = 0\n", "", 0},
    {"EmptyArraysJoinAsNothing", "format compact\n[[] 1]\n[1; []]\n[[]; 1]\n[1 []]\n[[] []; []]\n",
     Output::File, "ans =\n     1\nans =\n     1\nans =\n     1\nans =\n     1\nans =\n     []\n",
     "", 0},
    // A range too long for the element limit is an error, however far
    // beyond it (no count past the size range).
    {"RangesBeyondTheElementLimit", "format compact\na = 1:1e300\n1:2e19\n0:1e-300:1\n2:3\n",
     Output::File, "ans =\n     2     3\n",
     "error: the range is too long at column 5 of 'a = 1:1e300'\n"
     "error: the range is too long at column 1 of '1:2e19'\n"
     "error: the range is too long at column 1 of '0:1e-300:1'\n",
     0},
    // A range without end is too long too; an infinite step gives the start.
    {"RangesWithoutEnd", "format compact\na = 1:Inf\n-Inf:0\n5:1e-320:6\n1:Inf:5\n",
     Output::File, "ans =\n     1\n",
     "error: the range is too long at column 5 of 'a = 1:Inf'\n"
     "error: the range is too long at column 1 of '-Inf:0'\n"
     "error: the range is too long at column 1 of '5:1e-320:6'\n",
     0},
    // Conversions saturate at both ends; the 64-bit limits have no double.
    {"ConversionsSaturate",
     "format compact\nint64(9223372036854775807)\nint64(-1e19)\nuint64(1e20)\nuint64(-1)\n"
     "int8(200)\nsingle(1e300)\nsingle(-1e39)\n",
     Output::File,
     "ans =\n  int64\n   9223372036854775807\n"
     "ans =\n  int64\n   -9223372036854775808\n"
     "ans =\n  uint64\n   18446744073709551615\n"
     "ans =\n  uint64\n   0\n"
     "ans =\n  int8\n   127\n"
     "ans =\n  single\n   Inf\n"
     "ans =\n  single\n  -Inf\n",
     "", 0},
    // The element limit holds for joins, and a sparse array's column index
    // counts toward it.
    {"ElementLimitOnJoinsAndSparseColumns",
     "[ones(1,6e6) ones(1,6e6)]\n[ones(6e6,1); ones(6e6,1)]\nsparse(zeros(0,1e9))\n", Output::File,
     "",
     "error: the array is too large at column 1 of '[ones(1,6e6) ones(1,6e6)]'\n"
     "error: the array is too large at column 1 of '[ones(6e6,1); ones(6e6,1)]'\n"
     "error: the array is too large at column 1 of 'sparse(zeros(0,1e9))'\n",
     0},
    // wrap takes the rest of the line as typed: blanks and tabs for the
    // wrapper, other control characters shown as escapes.
    {"WrapTakesTheLineAsTyped",
     "wrap a  b\tc\x1b"
     "d \n",
     Output::File, "{\ba  b\tc\\x1bd }\b \n", "", 0},
    // The one-line form of an array as a container shows it: whole, shortened
    // with its size text, or too wide.
    {"CompactWidthThatIsNoWidth", "compact [1 2] NaN\ncompact [1 2] -1\ncompact [1 2] 0\n",
     Output::File, "exceeds width 0\n",
     "error: cannot understand 'compact [1 2] NaN'\nerror: cannot understand 'compact [1 2] -1'\n",
     0},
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

// Output lost on every path the host writes through (its own answers, the
// array display, the wrapped warning, the switch command): said once, and
// the status says so.
struct LostOutputCase {
    const char* name;
    Output output;
    std::string reason;
};

const LostOutputCase kLostOutput[] = {
    {"Full", Output::Full, "No space left on device"},
    {"Closed", Output::Closed, "Bad file descriptor"},
    {"ClosedPipe", Output::ClosedPipe, "Broken pipe"},
};

void PrintTo(const LostOutputCase& c, std::ostream* os) {
    *os << c.name;
}

class LostOutput : public testing::TestWithParam<LostOutputCase> {};

TEST_P(LostOutput, IsReportedOnceWhicheverPathWrote) {
    for (const char* input :
         {"x = 1:5\nx\n", "wrap hi\nwrap again\n",
          "feature warningEventsOnly\nfeature warningEventsOnly\n", "version\nversion\n"}) {
        const HostRun run = runHost(input, GetParam().output);
        EXPECT_EQ(run.err, "error: cannot write to standard output: " + GetParam().reason + "\n")
            << input;
        EXPECT_EQ(run.status, 1) << input;
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, LostOutput, testing::ValuesIn(kLostOutput),
                         [](const auto& info) { return std::string(info.param.name); });

// Files at the console: names with control characters shown escaped
// (listed or inside messages), a file's own bytes shown as they are, an
// absolute recursive pattern walked from its folder, code files that are
// not regular files or too large refused.
TEST(HostFiles, NamesContentsPatternsAndCodeFileLimits) {
    fstest::TempDir dir;
    fstest::makeDir(dir.path("sub"));
    fstest::writeFile(dir.path("\x1b[31mred"), "raw \x1b[0m\n");
    fstest::writeFile(dir.path("two\nlines"), "");
    fstest::writeFile(dir.path("top.q"), "t = 1;\n");
    fstest::writeFile(dir.path("sub/deep.q"), "d = 2;\n");
    ASSERT_EQ(mkfifo(dir.path("fifo.q").c_str(), 0600), 0);
    fstest::writeFile(dir.path("sub/big.q"), "");
    ASSERT_EQ(truncate(dir.path("sub/big.q").c_str(), (256ll << 20) + 1), 0);
    const HostRun run = runHost("dir t*\ndir \x1b[31m*\ndir " + dir.path() +
                                    "/**/*p.q -r\ncat \x1b[31mred\ncat nosuch\x07.txt\n"
                                    "cat fifo.q\ncat sub/big.q\n",
                                Output::File);
    EXPECT_EQ(run.out, "top.q\ntwo\\x0alines\n\\x1b[31mred\n" + dir.path() + "/top.q\n" +
                           dir.path() + "/sub/deep.q\nraw \x1b[0m\n");
    EXPECT_EQ(run.err,
              "ORVANE:fileio:fileNotFound: Unable to find file or directory "
              "\"nosuch\\x07.txt\".\n"
              "error: cannot read 'fifo.q' as a code file: it is not a regular file\n"
              "error: cannot read 'sub/big.q' as a code file: it is larger than 256 MiB\n");
    EXPECT_EQ(run.status, 0);
}

// A plain file is streamed a piece at a time: a character whose bytes lie
// on both sides of a piece's end comes out whole, and a file with no end
// (a device) ends when the output fails, in bounded memory.
// Bounds the address space of this test and the hosts it starts to 2 GiB
// (not under AddressSanitizer, whose shadow memory needs far more).
void boundAddressSpace() {
#if !defined(__SANITIZE_ADDRESS__)
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    const rlimit bounded{rlim_t(2) << 30, limit.rlim_max};
    setrlimit(RLIMIT_AS, &bounded);
#endif
}

TEST(HostFiles, CatStreamsPlainFiles) {
    fstest::TempDir dir;
    const std::string text = std::string(65535, 'a') + "\xC3\xA9" + std::string(70000, 'b');
    fstest::writeFile(dir.path("long.txt"), text);
    const HostRun whole = runHost("cat long.txt\n", Output::File);
    EXPECT_EQ(whole.out, text + "\n");
    EXPECT_EQ(whole.err, "");

    // Held whole, the endless file would break this limit at once.
    boundAddressSpace();
    const HostRun endless = runHost("cat /dev/zero\n", Output::Full);
    EXPECT_EQ(endless.err, "error: cannot write to standard output: No space left on device\n");
    EXPECT_EQ(endless.status, 1);
}

// A join of many parts, each within the element limit, is refused before
// its parts together outgrow memory.
TEST(HostLimits, JoinIsRefusedBeforeItsPartsAreAllMade) {
    std::string join = "[";
    for (int i = 0; i < 40; ++i) {
        join += " ones(1,1e7)";
    }
    join += "]";
    // All forty parts would take several times this.
    boundAddressSpace();
    const HostRun run = runHost(join + "\nformat compact\ny = 2\n", Output::File);
    EXPECT_EQ(run.err, "error: the array is too large at column 1 of '" + join + "'\n");
    EXPECT_EQ(run.out, "y =\n     2\n");
    EXPECT_EQ(run.status, 0);
}

// What the kernel says the host's interpreter thread waits in.
std::string waitChannel(pid_t pid) {
    return readFile("/proc/" + std::to_string(pid) + "/wchan");
}

// Whether a signal sent to the host is still to be delivered.
bool signalPending(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if ((line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0) &&
            line.find_first_not_of("0", line.find_first_not_of(" \t", 7)) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void waitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
        usleep(10000);
    }
}

// Ctrl-C during a call that blocks (an open of a FIFO by cat or by the
// diary, a sleep) ends that command with the interrupt error; the session
// goes on.
TEST(HostInterrupt, EndsABlockingCallAndTheSessionGoesOn) {
    struct Blocking {
        std::string command;  // "@" stands for a FIFO's path
        const char* waitChannel;
    };
    for (const Blocking& blocking :
         {Blocking{"cat @", "wait_for_partner"}, Blocking{"diary @", "wait_for_partner"},
          Blocking{"sleep 60", "nanosleep"}}) {
        fstest::TempDir dir;
        const std::string fifo = dir.path("fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::string command = blocking.command;
        if (const std::size_t at = command.find('@'); at != std::string::npos) {
            command.replace(at, 1, fifo);
        }
        const HostFiles files;
        writeFile(files.in, command + "\nfeature warningEventsOnly\n");
        const pid_t host = startHost(open(files.in.c_str(), O_RDONLY), Output::File, files);
        waitUntil(
            [&] { return waitChannel(host).find(blocking.waitChannel) != std::string::npos; });
        kill(host, SIGINT);
        const HostRun run = finishHost(host, files);
        EXPECT_EQ(run.out, "warningEventsOnly = 0\n") << command;
        EXPECT_EQ(run.err, "error: Operation terminated by user.\n") << command;
        EXPECT_EQ(run.status, 0) << command;
    }
}

// While the host waits for a line, one Ctrl-C is for the wait only; a
// second one before any line ends the session.
TEST(HostInterrupt, AtThePromptOnceGoesOnTwiceEnds) {
    signal(SIGPIPE, SIG_IGN);  // the host may be gone when the test writes
    for (const int interrupts : {1, 2}) {
        const HostFiles files;
        int input[2];
        ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);  // the host holds only the read end
        const pid_t host = startHost(input[0], Output::File, files);
        const std::string first = "feature warningEventsOnly\n";
        ASSERT_EQ(write(input[1], first.data(), first.size()), ssize_t(first.size()));
        // Answered, and waiting for the next line.
        waitUntil([&] {
            return !readFile(files.out).empty() &&
                   waitChannel(host).find("pipe") != std::string::npos;
        });
        for (int i = 0; i < interrupts; ++i) {
            kill(host, SIGINT);
            waitUntil([&] { return !signalPending(host); });
        }
        if (interrupts == 1) {
            const std::string second = "feature warningEventsOnly 1\nfeature warningEventsOnly\n";
            ASSERT_EQ(write(input[1], second.data(), second.size()), ssize_t(second.size()));
        }
        close(input[1]);
        const HostRun run = finishHost(host, files);
        if (interrupts == 1) {
            EXPECT_EQ(run.out, "warningEventsOnly = 0\nwarningEventsOnly = 1\n");
            EXPECT_EQ(run.status, 0);
        } else {
            EXPECT_EQ(run.out, "warningEventsOnly = 0\n");
            EXPECT_EQ(run.status, 128 + SIGINT);
        }
        EXPECT_EQ(run.err, "");
    }
}

// Paging runs over a streamed file; a key line may end in CR LF.
TEST(HostFiles, PagedCatTakesKeysEndingInCrLf) {
    fstest::TempDir dir;
    fstest::writeFile(dir.path("ten.txt"), "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
    const HostRun run =
        runHost("more on\r\nmore 3\r\ncat ten.txt\r\n\r\na\r\nq\r\nfeature warningEventsOnly\r\n",
                Output::File);
    EXPECT_EQ(run.out,
              "page length was 23; paging is on, 23 lines a page\n"
              "page length was 23; paging is on, 3 lines a page\n"
              "1\n2\n3\n--more--\n4\n5\n6\n--more--\n7\n--more--\nwarningEventsOnly = 0\n");
    EXPECT_EQ(run.err, "");
}
