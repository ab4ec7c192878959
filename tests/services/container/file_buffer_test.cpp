// Raw file buffers, storage reads and the P-file readers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include <services/container/file_buffer.hpp>

#include "tests/services/container/container_support.hpp"
#include "tests/services/filesystem/fs_support.hpp"

namespace {

using fstest::TempDir;
using fstest::writeFile;
using u16 = std::u16string;

// Holds what one getFileBuffer call gave back. The size starts at 12345, a value no file here has,
// so a test can tell an output that was never written from a real length such as 0.
struct Buffer {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 12345;
    ioErrorMessage code = ioNoError;
    // Builds the string from the size and not up to the first NUL, so NUL bytes inside the content
    // survive. Check bytes first: after a missing file it is null while size still holds 12345.
    std::string text() const {
        return std::string(reinterpret_cast<const char*>(bytes.get()), size);
    }
};

Buffer readBuffer(const std::string& path) {
    Buffer b;
    // The call fills size and code through the pointers while its returned array goes to the
    // unique_ptr, which frees it with delete[]. An exception leaves this function with nothing to
    // free here.
    b.bytes.reset(services::getFileBuffer(&b.size, utGetMemoryContext(), fl::i18n::to_ustring(path),
                                          &b.code));
    return b;
}

TEST(GetFileBuffer, ReadsTheWholeFileWithATrailingNul) {
    TempDir dir;
    // The length 9 is spelled out because the literal holds a NUL: 7 characters up to the newline,
    // the NUL, then y. Without it the string would end after 7.
    writeFile(dir.path("a.q"), std::string("x = 1;\n\0y", 9));
    const Buffer b = readBuffer(dir.path("a.q"));
    ASSERT_TRUE(b.bytes);
    EXPECT_EQ(b.code, ioNoError);
    EXPECT_EQ(b.text(), std::string("x = 1;\n\0y", 9));
    // Index 9 is one past the counted bytes: the terminator exists in the array but is not part of
    // size.
    EXPECT_EQ(b.bytes[9], 0);
}

TEST(GetFileBuffer, EmptyFileGivesOneNulByte) {
    TempDir dir;
    writeFile(dir.path("e.q"), "");
    const Buffer b = readBuffer(dir.path("e.q"));
    ASSERT_TRUE(b.bytes);
    EXPECT_EQ(b.size, 0u);
    EXPECT_EQ(b.bytes[0], 0);
    EXPECT_EQ(b.code, ioNoError);
}

TEST(GetFileBuffer, MissingFileIsNullWithNotReadAndNoError) {
    TempDir dir;
    const Buffer b = readBuffer(dir.path("missing.q"));
    EXPECT_FALSE(b.bytes);
    // The code moves from its initial ioNoError to ioNotRead, so callers must look at the code or
    // the pointer and not wait for an exception.
    EXPECT_EQ(b.code, ioNotRead);
    EXPECT_EQ(b.size, 12345u);  // untouched
}

TEST(GetFileBuffer, NullSizeAndCodeAreAllowed) {
    TempDir dir;
    writeFile(dir.path("a.q"), "abc");
    std::unique_ptr<unsigned char[]> bytes(
        services::getFileBuffer(nullptr, nullptr, fl::i18n::to_ustring(dir.path("a.q")), nullptr));
    ASSERT_TRUE(bytes);
    // With no size asked for, the trailing NUL is the one thing that marks the end of the content.
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.get()), "abc");
}

TEST(GetFileBuffer, SymbolicLinksReportTheTargetsSizeAndReadThroughTheName) {
    TempDir dir;
    fstest::makeDir(dir.path("sub"));
    writeFile(dir.path("sub/target.q"), "0123456789");
    // The target is relative to the link's own folder, sub, and not to the working directory. Then
    // abs.q leads to sub/rel.q, which leads to sub/target.q, so the second name takes two hops.
    ASSERT_EQ(::symlink("target.q", dir.path("sub/rel.q").c_str()), 0);  // relative
    ASSERT_EQ(::symlink(dir.path("sub/rel.q").c_str(), dir.path("abs.q").c_str()), 0);
    for (const char* name : {"sub/rel.q", "abs.q"}) {
        const Buffer b = readBuffer(dir.path(name));
        EXPECT_EQ(b.code, ioNoError) << name;
        EXPECT_EQ(b.text(), "0123456789") << name;
    }
}

TEST(GetFileBuffer, ALinkCycleStopsAndTheStatusErrorReachesTheCaller) {
    TempDir dir;
    // symlink does not need its target to exist, so a.q can be made before b.q. The two then point
    // at each other and no real file is ever reached.
    ASSERT_EQ(::symlink("b.q", dir.path("a.q").c_str()), 0);
    ASSERT_EQ(::symlink("a.q", dir.path("b.q").c_str()), 0);
    // The status of the last path fails (a loop); the second open reports
    // the file as missing-or-unopenable: nothing is read either way.
    const auto caught = fstest::caught([&] { (void)readBuffer(dir.path("a.q")); });
    EXPECT_TRUE(caught.thrown);
    EXPECT_EQ(caught.id, "ORVANE:fileio:cantOpenFile");
}

TEST(GetFileBuffer, ReadsToTheEndAndReportsWhatWasRead) {
    // The status of this file says 0 bytes; its content is longer.
    const Buffer b = readBuffer("/proc/self/status");
    ASSERT_TRUE(b.bytes);
    EXPECT_EQ(b.code, ioNoError);
    EXPECT_GT(b.size, 0u);
    EXPECT_EQ(b.text().substr(0, 5), "Name:");
    EXPECT_EQ(b.bytes[b.size], 0);
    // strlen stops at the first NUL, so equality with size shows that no stray NUL lies inside the
    // content and that the terminator follows it directly.
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(b.bytes.get())), b.size);
}

TEST(GetFileBuffer, StatusFailureThenFailedOpenRaisesTheMappedError) {
    TempDir dir;
    writeFile(dir.path("locked.q"), "secret");
    // Status and open both refused on this name.
    fl::filesystem::testing::set_fault(
        [](fl::filesystem::testing::operation, std::string_view name) {
            // The operation argument is ignored, so this name gets EACCES whatever is tried on it,
            // while 0 lets other names through.
            return name.ends_with("locked.q") ? EACCES : 0;
        });
    const auto caught = fstest::caught([&] { (void)readBuffer(dir.path("locked.q")); });
    EXPECT_TRUE(caught.thrown);
    // The fault function stays installed until it is replaced, so it is removed before the last
    // check. This line is reached because the exception was already caught above.
    fl::filesystem::testing::set_fault(nullptr);
    EXPECT_EQ(caught.id, "ORVANE:fileio:cantOpenFileNoPermission");
}

TEST(GetFileBuffer, StatusFailureOfAFileThatOpensRaisesTheStatusError) {
    TempDir dir;
    writeFile(dir.path("odd.q"), "x");
    fl::filesystem::testing::set_fault(
        [](fl::filesystem::testing::operation op, std::string_view name) {
            // Here the operation counts: the status of odd.q fails with EIO while its open goes
            // through. The error that comes out is then the SystemError itself and not a mapped
            // identifier as for locked.q.
            return op == fl::filesystem::testing::operation::status && name.ends_with("odd.q") ? EIO
                                                                                               : 0;
        });
    EXPECT_THROW((void)readBuffer(dir.path("odd.q")), fl::filesystem::SystemError);
    fl::filesystem::testing::set_fault(nullptr);
}

TEST(GetFileBuffer, OpenFailureAfterTheStatusIsAbsorbed) {
    TempDir dir;
    writeFile(dir.path("shy.q"), "x");
    // The reverse of the case before: the status works and the open gets EACCES. The same errno
    // raised an error for locked.q, but once the status has succeeded it ends as a null buffer
    // with ioNotRead.
    const fstest::Fault fault(fl::filesystem::testing::operation::open, EACCES, "shy.q");
    const Buffer b = readBuffer(dir.path("shy.q"));
    EXPECT_FALSE(b.bytes);
    EXPECT_EQ(b.code, ioNotRead);
}

TEST(GetFileBuffer, AFolderIsNotRead) {
    TempDir dir;
    fstest::makeDir(dir.path("d.q"));
    // A folder has a status and still gives no buffer, so its result is the same as for a missing
    // file.
    const Buffer b = readBuffer(dir.path("d.q"));
    EXPECT_FALSE(b.bytes);
    EXPECT_EQ(b.code, ioNotRead);
}

TEST(ReadQOrP, ResultCodes) {
    TempDir dir;
    writeFile(dir.path("a.p"), std::string("\x01\x02\0\x03", 4));
    fstest::makeDir(dir.path("folder.p"));
    const auto memory = std::make_shared<containertest::MemoryProvider>();
    memory->files[u"/bad.p"] = std::nullopt;  // exists, cannot be read
    const containertest::ScopedProvider scoped(u"mem", memory);
    struct Case {
        std::u16string iri;
        ioErrorMessage code;
        std::string bytes;
    };
    // A folder counts as not found, just like a name that does not exist. ioReadFailed is kept for
    // something that exists but whose content cannot be had.
    const Case cases[] = {
        {u"file://" + fl::i18n::to_ustring(dir.path("a.p")), ioNoError,
         std::string("\x01\x02\0\x03", 4)},
        {u"file://" + fl::i18n::to_ustring(dir.path("none.p")), ioNotFound, ""},
        {u"file://" + fl::i18n::to_ustring(dir.path("folder.p")), ioNotFound, ""},
        {u"mem:///bad.p", ioReadFailed, ""},
    };
    for (const Case& c : cases) {
        // ioNotRead is expected in no row, so a call that forgot to set the code would fail the
        // check.
        ioErrorMessage code = ioNotRead;
        const std::string bytes =
            services::read_q_or_p(foundation::storage::vfs::AbsoluteIRI(c.iri), &code);
        EXPECT_EQ(code, c.code) << fl::i18n::to_string(c.iri);
        EXPECT_EQ(bytes, c.bytes) << fl::i18n::to_string(c.iri);
    }
}

TEST(PfileReader, ExtensionTestAndResultCodes) {
    TempDir dir;
    for (const char* name : {"a.p", "B.P", "c.pq", "d", "e.q"}) {
        writeFile(dir.path(name), "pcode");
    }
    DefaultPfileReader reader;
    struct Case {
        const char* name;
        ioErrorMessage code;
        bool read;
    };
    // B.P shows that case does not matter, and c.pq that a mere beginning of p is not enough.
    // missing.p passes the extension test and still gets ioNotRead, since the path overload does
    // not tell the two failures apart.
    const Case cases[] = {
        {"a.p", ioNoError, true}, {"B.P", ioNoError, true},  {"c.pq", ioNotRead, false},
        {"d", ioNotRead, false},  {"e.q", ioNotRead, false}, {"missing.p", ioNotRead, false},
    };
    for (const Case& c : cases) {
        ioErrorMessage code = ioReadFailed;
        std::size_t size = 0;
        std::unique_ptr<unsigned char[]> bytes(
            reader.read_pfile(&size, fl::i18n::to_ustring(dir.path(c.name)), &code));
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(bool(bytes), c.read) << c.name;
        if (bytes) {
            EXPECT_EQ(size, 5u);
            EXPECT_STREQ(reinterpret_cast<const char*>(bytes.get()), "pcode");
        }
    }
}

TEST(PfileReader, ThroughTheVirtualFileSystem) {
    TempDir dir;
    writeFile(dir.path("a.p"), std::string("ab\0c", 4));
    DefaultPfileReader reader;
    ioErrorMessage code = ioNotRead;
    std::size_t size = 77;
    std::unique_ptr<unsigned char[]> bytes(reader.read_pfile(
        &size,
        foundation::storage::vfs::AbsoluteIRI(u"file://" + fl::i18n::to_ustring(dir.path("a.p"))),
        &code));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(code, ioNoError);
    EXPECT_EQ(size, 4u);
    // Compares 5 bytes although size is 4, so the inner NUL and the added terminator are both
    // checked.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get()), 5),
              std::string("ab\0c\0", 5));

    // Set back to 77 after the good read stored 4, so the check below can show that a failed read
    // leaves size alone.
    size = 77;
    bytes.reset(reader.read_pfile(
        &size,
        foundation::storage::vfs::AbsoluteIRI(u"file://" + fl::i18n::to_ustring(dir.path("no.p"))),
        &code));
    EXPECT_FALSE(bytes);
    EXPECT_EQ(code, ioNotFound);
    EXPECT_EQ(size, 77u);

    // No a.q was written, yet the code is ioNotRead and not ioNotFound as for no.p: the extension
    // is tested before the file is looked for.
    bytes.reset(reader.read_pfile(
        &size,
        foundation::storage::vfs::AbsoluteIRI(u"file://" + fl::i18n::to_ustring(dir.path("a.q"))),
        &code));
    EXPECT_FALSE(bytes);
    EXPECT_EQ(code, ioNotRead);
}

// Answers a fixed buffer and counts its calls.
class FixedPfileReader : public PfileReader {
  public:
    FixedPfileReader(char tag, int* deletions) : fTag(tag), fDeletions(deletions) {}
    // Counts into an int owned by the test, which must outlive the reader. That makes visible
    // whether an owner deleted it.
    ~FixedPfileReader() override { ++*fDeletions; }

  private:
    // Reached through the public read_pfile of the base class, which tests the extension first. So
    // special.q is answered with ioNotRead although this override would report ioNoError.
    unsigned char* read_pfile_impl(std::size_t* size, const std::u16string&,
                                   ioErrorMessage* error) override {
        return answer(size, error);
    }
    unsigned char* read_pfile_vfs_impl(std::size_t* size,
                                       const foundation::storage::vfs::AbsoluteIRI&,
                                       ioErrorMessage* error) override {
        return answer(size, error);
    }
    // Writes through both pointers without a null test, so callers of this reader must pass a size
    // and a code.
    unsigned char* answer(std::size_t* size, ioErrorMessage* error) {
        *size = 1;
        *error = ioNoError;
        // The array belongs to the caller and needs delete[]. Its second byte keeps the trailing
        // NUL that size does not count.
        return new unsigned char[2]{static_cast<unsigned char>(fTag), 0};
    }
    char fTag;
    int* fDeletions;
};

TEST(SwitchablePfileReader, PredicatePicksTheReaderAndBothKeepTheExtensionTest) {
    int deletions = 0;
    {
        // The two readers are handed over as raw pointers and deleted by the switchable reader.
        // The inner block ends its life before the deletions are counted, which gives 2.
        SwitchablePfileReader reader(
            new FixedPfileReader('T', &deletions), new FixedPfileReader('F', &deletions),
            [](const std::u16string& name) { return name == u"/x/special.p"; });
        struct Case {
            std::u16string path;
            int tag;
            ioErrorMessage code;
        };
        const Case cases[] = {{u"/x/special.p", 'T', ioNoError},
                              {u"/x/other.p", 'F', ioNoError},
                              {u"/x/special.q", 0, ioNotRead}};
        for (const Case& c : cases) {
            std::size_t size = 0;
            ioErrorMessage code = ioReadFailed;
            std::unique_ptr<unsigned char[]> bytes(reader.read_pfile(&size, c.path, &code));
            EXPECT_EQ(code, c.code);
            // A refused path gives a null buffer, which is compared as tag 0. Otherwise the first
            // byte tells which of the two readers answered.
            EXPECT_EQ(bytes ? bytes[0] : 0, c.tag);
        }
        std::size_t size = 0;
        ioErrorMessage code = ioReadFailed;
        std::unique_ptr<unsigned char[]> bytes(reader.read_pfile(
            &size, foundation::storage::vfs::AbsoluteIRI(u"mem:///y/special.p"), &code));
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes[0], 'F');  // the predicate is asked with the name alone
    }
    EXPECT_EQ(deletions, 2);
}

TEST(SwitchablePfileReader, EmptyPredicateRaises) {
    int deletions = 0;
    SwitchablePfileReader reader(new FixedPfileReader('T', &deletions),
                                 new FixedPfileReader('F', &deletions), {});
    std::size_t size = 0;
    ioErrorMessage code = ioNoError;
    // Construction accepts the empty predicate, and the error comes at the first read that has to
    // choose. The path must end in .p, or the extension test would answer before the predicate is
    // called.
    EXPECT_THROW((void)reader.read_pfile(&size, u"/a.p", &code), boost::bad_function_call);
}

}  // namespace
