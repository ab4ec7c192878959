// Rich and packaged code files, and the package reader under them.

#include <gtest/gtest.h>

#include <string>

#include <opc/opc.hpp>
#include <services/container/qfile_reader.hpp>

#include "tests/services/container/container_support.hpp"
#include "tests/services/filesystem/fs_support.hpp"

namespace services::container {
// The private debug-information read, for these tests.
struct TFXFileReaderAccess {
    // Reaches a private member, so the reader has to name this struct as a friend. Renaming it or
    // moving it to another namespace would break that access.
    static std::u16string debugInfo(TFXFileReader& r, const std::u16string& path,
                                    ioErrorMessage* e) {
        return r.read_tfx_debug_info(path, e);
    }
};
}  // namespace services::container

namespace {

using containertest::package;
using containertest::Rel;
using containertest::ZipEntry;
using fstest::TempDir;
using fstest::writeFile;
using services::container::TFXFileReader;
using services::container::TFXFileReaderAccess;

const std::string kGen = containertest::kGeneratedCode;
const std::string kDbg = containertest::kDebugInfo;

// The code starts as ioReadFailed, which no table in these tests expects, so a reader that never
// sets it is noticed.
struct Outcome {
    std::u16string text;
    ioErrorMessage code = ioReadFailed;
    std::string error;  // the identifier of a raised error
};

template <class Read>
Outcome outcomeOf(Read&& read) {
    Outcome o;
    // The reader writes straight into o.code, so a code set before an exception is kept. The text
    // is assigned after a normal return, so it stays empty when the read throws.
    const auto caught = fstest::caught([&] { o.text = read(&o.code); });
    o.error = caught.id;
    return o;
}

TEST(TFXFileReader, ResultCodes) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        const char16_t* text;
        ioErrorMessage code;
        const char* error;
    };
    // The three bytes E2 82 AC are the UTF-8 form of the euro sign and must come out as the single
    // unit U+20AC.
    const std::string code = "function y = f(x)\n  y = 2*x; % \xE2\x82\xAC\nend\n";
    // There are two kinds of failure. A sound package with no generated code, or with two
    // candidates, gives ioNotRead quietly. A broken package, or a target that is absent, outside
    // or external, also raises cantOpenFile. The lone byte E9 in latin1.tfx is not valid UTF-8 and
    // becomes U+FFFD: no other character set is tried here.
    const Case cases[] = {
        {"deflated.tfx", package({{kGen, "code/gen.q"}}, {{"code/gen.q", code}}),
         u"function y = f(x)\n  y = 2*x; % \u20AC\nend\n", ioNoError, ""},
        {"stored.tfx", package({{kGen, "/code/gen.q"}}, {{"code/gen.q", code, false}}),
         u"function y = f(x)\n  y = 2*x; % \u20AC\nend\n", ioNoError, ""},
        {"latin1.tfx", package({{kGen, "g.q"}}, {{"g.q", "caf\xE9"}}), u"caf\uFFFD", ioNoError, ""},
        {"two.tfx", package({{kGen, "a.q"}, {kGen, "b.q"}}, {{"a.q", "a"}, {"b.q", "b"}}), u"",
         ioNotRead, ""},
        {"none.tfx", package({}, {}), u"", ioNotRead, ""},
        {"missing.tfx", "", u"", ioNotFound, ""},
        {"garbage.tfx", "this is no zip file at all, not even close", u"", ioNotRead,
         "ORVANE:fileio:cantOpenFile"},
        {"nocontenttypes.tfx",
         containertest::zipFile(
             {{"_rels/.rels", containertest::relsXml({{kGen, "a.q"}})}, {"a.q", "a"}}),
         u"", ioNotRead, "ORVANE:fileio:cantOpenFile"},
        {"partmissing.tfx", package({{kGen, "gone.q"}}, {}), u"", ioNotRead,
         "ORVANE:fileio:cantOpenFile"},
        {"escape.tfx", package({{kGen, "../outside.q"}}, {{"outside.q", "x"}}), u"", ioNotRead,
         "ORVANE:fileio:cantOpenFile"},
        {"external.tfx", package({{kGen, "file:///etc/passwd", true}}, {}), u"", ioNotRead,
         "ORVANE:fileio:cantOpenFile"},
        {"externalmode.tfx", package({{kGen, "a.q", true}}, {{"a.q", "a"}}), u"", ioNotRead,
         "ORVANE:fileio:cantOpenFile"},
    };
    TFXFileReader reader;
    for (const Case& c : cases) {
        // The missing row must have no file on disk, or its empty content would be judged as a
        // broken package instead.
        if (std::string(c.name) != "missing.tfx") {
            writeFile(dir.path(c.name), c.bytes);
        }
        const Outcome o = outcomeOf([&](ioErrorMessage* e) {
            return reader.read_codefile(fl::i18n::to_ustring(dir.path(c.name)), e);
        });
        EXPECT_EQ(o.text, c.text) << c.name;
        EXPECT_EQ(o.code, c.code) << c.name;
        EXPECT_EQ(o.error, c.error) << c.name;
    }
}

TEST(TFXFileReader, CantOpenFileNamesThePath) {
    TempDir dir;
    // Starts with the two letters that open a zip file but holds no archive, so the name and first
    // bytes look plausible and the failure comes from the content.
    writeFile(dir.path("bad.tfx"), "PK garbage");
    TFXFileReader reader;
    ioErrorMessage code = ioNoError;
    const auto caught = fstest::caught(
        [&] { (void)reader.read_codefile(fl::i18n::to_ustring(dir.path("bad.tfx")), &code); });
    EXPECT_EQ(caught.text,
              u"Unable to open file \"" + fl::i18n::to_ustring(dir.path("bad.tfx")) + u"\".");
    EXPECT_EQ(code, ioNotRead);
}

TEST(TFXFileReader, DebugInformation) {
    TempDir dir;
    writeFile(dir.path("with.tfx"), package({{kGen, "g.q"}, {kDbg, "dbg/info.xml"}},
                                            {{"g.q", "g"}, {"dbg/info.xml", "<d/>"}}));
    writeFile(dir.path("without.tfx"), package({{kGen, "g.q"}}, {{"g.q", "g"}}));
    // Missing debug information is not a failure: the text is empty and the code is ioNoError,
    // whereas a missing code part gives ioNotRead. The last call also shows that a null code
    // pointer is accepted when the file does not exist.
    TFXFileReader reader;
    ioErrorMessage code = ioReadFailed;
    EXPECT_EQ(
        TFXFileReaderAccess::debugInfo(reader, fl::i18n::to_ustring(dir.path("with.tfx")), &code),
        u"<d/>");
    EXPECT_EQ(code, ioNoError);
    // Set back so that the next ioNoError must come from the second call and not from the first.
    code = ioReadFailed;
    EXPECT_EQ(TFXFileReaderAccess::debugInfo(reader, fl::i18n::to_ustring(dir.path("without.tfx")),
                                             &code),
              u"");
    EXPECT_EQ(code, ioNoError);
    EXPECT_EQ(
        TFXFileReaderAccess::debugInfo(reader, fl::i18n::to_ustring(dir.path("gone.tfx")), nullptr),
        u"");
}

TEST(TFXFileReader, ThroughTheVirtualFileSystem) {
    const auto memory = std::make_shared<containertest::MemoryProvider>();
    memory->files[u"/p/a.tfx"] = package({{kGen, "g.q"}}, {{"g.q", "in memory"}});
    const containertest::ScopedProvider scoped(u"mem", memory);
    // The plain-text reader is what the switchable reader is given, yet the .tfx name leads to the
    // package reader. A plain reading would return the zip bytes and not the text of g.q.
    SwitchableQfileReader reader(new PlaintextQfileReader());
    ioErrorMessage code = ioReadFailed;
    EXPECT_EQ(reader.read_codefile(foundation::storage::vfs::AbsoluteIRI(u"mem:///p/a.tfx"), &code),
              u"in memory");
    EXPECT_EQ(code, ioNoError);
    // This name is not in the provider, so ioNotFound has to replace the ioNoError left by the
    // read before.
    EXPECT_EQ(reader.read_codefile(foundation::storage::vfs::AbsoluteIRI(u"mem:///p/b.TFX"), &code),
              u"");
    EXPECT_EQ(code, ioNotFound);
}

TEST(PackageReader, InflatedSizeIsCapped) {
    TempDir dir;
    // A part of zeros beyond the cap, and one whose header lies about its size.
    const std::string big(opc::kMaxPartSize + 1, '\0');
    writeFile(dir.path("bomb.tfx"), package({{kGen, "g.q"}}, {{"g.q", big}}));
    // The last argument, 10, is the size the header declares for a part that really inflates to
    // 100000 bytes. A reader that believed the header would reserve far too little.
    writeFile(dir.path("liar.tfx"),
              containertest::zipFile({{"[Content_Types].xml", containertest::kContentTypes},
                                      {"_rels/.rels", containertest::relsXml({{kGen, "g.q"}})},
                                      {"g.q", std::string(100000, 'a')}},
                                     10));
    TFXFileReader reader;
    for (const char* name : {"bomb.tfx", "liar.tfx"}) {
        const Outcome o = outcomeOf([&](ioErrorMessage* e) {
            return reader.read_codefile(fl::i18n::to_ustring(dir.path(name)), e);
        });
        EXPECT_EQ(o.error, "ORVANE:fileio:cantOpenFile") << name;
    }
}

TEST(PackageReader, PartNamesStayInsideThePackage) {
    struct Case {
        const char16_t* target;
        const char16_t* resolved;  // null: refused
    };
    // Relative targets are resolved from the package root and their dot segments removed: a/../b.q
    // steps back once and stays at /b.q, while a/../../b.q steps above the root and is refused. A
    // target with a scheme or a host is refused too.
    const Case cases[] = {
        {u"code/a.q", u"/code/a.q"}, {u"/code/a.q", u"/code/a.q"}, {u"./a/./b.q", u"/a/b.q"},
        {u"a/../b.q", u"/b.q"},      {u"../b.q", nullptr},         {u"a/../../b.q", nullptr},
        {u"http://x/a.q", nullptr},  {u"//host/a.q", nullptr},
    };
    for (const Case& c : cases) {
        // Built outside EXPECT_THROW because a bad target is accepted here. The refusal comes when
        // getTargetURI resolves it.
        const opc::model::Relationship r(u"r", u"t", c.target, false);
        if (c.resolved) {
            EXPECT_EQ(r.getTargetURI(), c.resolved);
        } else {
            EXPECT_THROW((void)r.getTargetURI(), opc::model::InvalidPackage);
        }
    }
    // Unlike a target, a part name is not tidied up: /a/../b is refused although the target
    // a/../b.q resolves. The leading slash is required, and empty segments, a closing slash and a
    // closing dot are refused.
    for (const char16_t* bad : {u"a.q", u"/a/", u"/a//b", u"/a/../b", u"/a%2F..%2Fb/..", u"/a."}) {
        // The braces matter: with parentheses the statement would declare a new variable called
        // bad and not build a part name from the loop's value.
        EXPECT_THROW(opc::model::PartName{bad}, opc::model::InvalidPackage);
    }
    // The escape %20 is decoded, so str() gives a real space.
    EXPECT_EQ(opc::model::PartName(u"/code/a%20b.q").str(), "/code/a b.q");
}

TEST(RichOrvaneFileReader, ThroughTheSwitchableReader) {
    TempDir dir;
    writeFile(dir.path("r.ovx"),
              package({{containertest::kLiveCode, "code/live.q"}}, {{"code/live.q", "disp(1)\n"}}));
    writeFile(dir.path("r.ovapp"),
              package({{containertest::kLiveCode, "code/live.q"}}, {{"code/live.q", "app\n"}}));
    writeFile(dir.path("nocode.ovx"), package({}, {}));
    writeFile(dir.path("bad.ovx"), "plain text, no package");
    SwitchableQfileReader reader(new PlaintextQfileReader());
    struct Case {
        const char* name;
        const char16_t* text;
        ioErrorMessage code;
        const char* error;
    };
    // A package without live code raises cantOpenFile here, while a .tfx without generated code
    // fails quietly. bad.ovx holds readable text but is not passed on to the plain-text reader:
    // the extension decides.
    const Case cases[] = {
        {"r.ovx", u"disp(1)\n", ioNoError, ""},
        {"r.ovapp", u"app\n", ioNoError, ""},
        {"missing.ovx", u"", ioNotFound, ""},
        {"nocode.ovx", u"", ioNotRead, "ORVANE:fileio:cantOpenFile"},
        {"bad.ovx", u"", ioNotRead, "ORVANE:fileio:cantOpenFile"},
    };
    for (const Case& c : cases) {
        const Outcome o = outcomeOf([&](ioErrorMessage* e) {
            return reader.read_codefile(fl::i18n::to_ustring(dir.path(c.name)), e);
        });
        EXPECT_EQ(o.text, c.text) << c.name;
        EXPECT_EQ(o.code, c.code) << c.name;
        EXPECT_EQ(o.error, c.error) << c.name;
    }
}

}  // namespace
