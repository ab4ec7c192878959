// The installation root, the folders built from it and the platform names.
// The folders are built once per process, so each case that builds one runs
// in a process of its own.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fl/i18n/convert.hpp>
#include <ox/matrix.hpp>
#include <services/state/install_root.hpp>

namespace {

// The build puts programs in bin/ and libraries in lib/ side by side, so the
// folder above this program's is the folder above the library's.
std::string expectedRoot() {
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
}

// svSetOVRoot warns on the standard output; keep that out of the test log.
std::string setRootQuietly(const char* root) {
    testing::internal::CaptureStdout();
    svSetOVRoot(root);
    return testing::internal::GetCapturedStdout();
}

TEST(InstallRoot, RootIsTheFolderAboveTheLibrarysFolder) {
    EXPECT_EQ(std::string(svOrvaneRoot()), expectedRoot());
    // Cached: the same text each time.
    EXPECT_EQ(svOrvaneRoot(), svOrvaneRoot());
}

TEST(InstallRoot, OverrideWarnsAndReplacesTheRoot) {
    testing::internal::CaptureStdout();
    svSetOVRoot("/opt/env");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nWARNING: Overriding the value of ORVANEROOT with: /opt/env\n"
              "WARNING: This capability exists solely to aid in unit testing\n\n");
    EXPECT_STREQ(svOrvaneRoot(), "/opt/env");
}

TEST(InstallRoot, EmptyOrNullOverrideLooksUpTheInstallationAgain) {
    setRootQuietly("/opt/env");
    EXPECT_STREQ(svOrvaneRoot(), "/opt/env");
    setRootQuietly("");
    EXPECT_EQ(std::string(svOrvaneRoot()), expectedRoot());

    setRootQuietly("/opt/env");
    testing::internal::CaptureStdout();
    svSetOVRoot(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nWARNING: Overriding the value of ORVANEROOT with: \n"
              "WARNING: This capability exists solely to aid in unit testing\n\n");
    EXPECT_EQ(std::string(svOrvaneRoot()), expectedRoot());
}

TEST(InstallRoot, LongRootIsCutTo2048Bytes) {
    const std::string longRoot = "/" + std::string(2999, 'a');
    setRootQuietly(longRoot.c_str());
    EXPECT_EQ(std::string(svOrvaneRoot()), longRoot.substr(0, 2048));

    const std::string exact(2048, 'b');
    setRootQuietly(exact.c_str());
    EXPECT_EQ(std::string(svOrvaneRoot()), exact);
}

TEST(InstallRoot, CutNeverSplitsAUtf8Character) {
    struct Case {
        std::size_t asciiBefore;  // bytes before the character
        std::string character;
        std::size_t kept;  // bytes the root keeps
    };
    const Case cases[] = {
        {2047, "\xC3\xA9", 2047},          // é from byte 2047: dropped whole
        {2046, "\xC3\xA9", 2048},          // ends exactly at the cut: kept
        {2046, "\xE2\x82\xAC", 2046},      // € split after two bytes
        {2047, "\xE2\x82\xAC", 2047},      // € split after one byte
        {2045, "\xF0\x9F\x98\x80", 2045},  // a four-byte character split after three
        {2044, "\xF0\x9F\x98\x80", 2048},  // ends exactly at the cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asciiBefore);
        const std::string root = std::string(c.asciiBefore, 'r') + c.character + "tail";
        setRootQuietly(root.c_str());
        const std::string kept = svOrvaneRoot();
        EXPECT_EQ(kept, root.substr(0, c.kept));
        EXPECT_EQ(fl::i18n::to_string(fl::i18n::to_ustring(kept)), kept) << "not well-formed";
    }
}

TEST(InstallRoot, EarlierRootTextsStayValidAfterAnOverride) {
    const char* installed = svOrvaneRoot();
    const std::string installedCopy = installed;
    setRootQuietly("/first");
    const char* first = svOrvaneRoot();
    setRootQuietly("/second");
    setRootQuietly("");
    EXPECT_EQ(std::string(installed), installedCopy);
    EXPECT_STREQ(first, "/first");
    EXPECT_STREQ(svOrvaneRoot(), installedCopy.c_str());
}

TEST(InstallRoot, ConcurrentReadersAndOverridesNeverSeeFreedText) {
    testing::internal::CaptureStdout();
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const char* root = svOrvaneRoot();
                const std::string copy = root;  // the text must still be there
                ASSERT_FALSE(copy.empty());
            }
        });
    }
    for (int i = 0; i < 300; ++i) {
        svSetOVRoot(i % 2 ? "/odd/root" : "/even/root");
    }
    stop.store(true);
    for (auto& r : readers) {
        r.join();
    }
    testing::internal::GetCapturedStdout();
}

TEST(InstallRootFolders, BuiltFromTheInstallationRoot) {
    const std::string root = expectedRoot();
    EXPECT_EQ(std::string(svGetToolboxPrefix()), root + "/toolbox");
    EXPECT_EQ(std::string(svGetBinArchDir()), root + "/bin/glnxa64");
    EXPECT_EQ(svGetToolboxPrefixUstr(), fl::i18n::to_ustring(root + "/toolbox"));
}

TEST(InstallRootFolders, OverrideMadeBeforeTheFirstRequestIsUsed) {
    setRootQuietly("/opt/env");
    EXPECT_STREQ(svGetToolboxPrefix(), "/opt/env/toolbox");
    EXPECT_STREQ(svGetBinArchDir(), "/opt/env/bin/glnxa64");
    // The UTF-16 prefix never follows an override.
    EXPECT_EQ(svGetToolboxPrefixUstr(), fl::i18n::to_ustring(expectedRoot() + "/toolbox"));
}

TEST(InstallRootFolders, OverrideMadeAfterTheFirstRequestIsNotUsed) {
    const std::string prefix = svGetToolboxPrefix();
    const std::string bin = svGetBinArchDir();
    setRootQuietly("/opt/env");
    EXPECT_EQ(std::string(svGetToolboxPrefix()), prefix);
    EXPECT_EQ(std::string(svGetBinArchDir()), bin);
}

TEST(InstallRootFolders, RootEndingInASeparator) {
    setRootQuietly("/opt/env/");
    // The prefix always adds its separator; the binary folder adds none.
    EXPECT_STREQ(svGetToolboxPrefix(), "/opt/env//toolbox");
    EXPECT_STREQ(svGetBinArchDir(), "/opt/env/bin/glnxa64");
}

TEST(InstallRootFolders, LongRootBinaryFolderIsCutToo) {
    const std::string root = "/" + std::string(2040, 'x');
    setRootQuietly(root.c_str());
    EXPECT_EQ(std::string(svGetBinArchDir()), (root + "/bin/glnxa64").substr(0, 2048));
}

TEST(PlatformNames, ThisPlatformIsTheLinuxRow) {
    EXPECT_STREQ(svComputer(), "GLNXA64");
    EXPECT_STREQ(svArch(), "glnxa64");
    EXPECT_STREQ(svOexExtension(), ".oexa64");
    for (unsigned int any : {0u, 7u, 9u, UINT_MAX}) {
        EXPECT_EQ(svPlatformIndex(any), 1u);
    }
}

TEST(PlatformNames, AllExtensionsListsTheFourBuiltRows) {
    oxArray* raw = nullptr;
    svAllOexExtensions(&raw);
    matrix::array_ptr list(raw);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(oxIsStruct(list.get()));
    EXPECT_EQ(oxGetM(list.get()), 1u);
    ASSERT_EQ(oxGetN(list.get()), 4u);
    ASSERT_EQ(oxGetNumberOfFields(list.get()), 2);
    EXPECT_STREQ(oxGetFieldNameByNumber(list.get(), 0), "ext");
    EXPECT_STREQ(oxGetFieldNameByNumber(list.get(), 1), "arch");
    const char* expected[4][2] = {{".oexa64", "glnxa64"},
                                  {".oexmaca64", "maca64"},
                                  {".oexmaci64", "maci64"},
                                  {".oexw64", "win64"}};
    for (std::size_t i = 0; i < 4; ++i) {
        for (int f = 0; f < 2; ++f) {
            const oxArray* text = oxGetFieldByNumber(list.get(), i, f);
            ASSERT_NE(text, nullptr);
            ASSERT_TRUE(oxIsChar(text));
            const std::u16string value(oxGetChars(text), oxGetNumberOfElements(text));
            EXPECT_EQ(fl::i18n::to_string(value), expected[i][f]) << i << "," << f;
        }
    }
}

}  // namespace
