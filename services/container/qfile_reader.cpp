/*
 * Reads the text of code files, preferring text held in the unsaved-contents table to what a
 * reader would fetch. Both read_codefile overloads follow the same path: test the extension, look
 * in the table, then call the matching _impl method. SwitchableQfileReader implements the _impl
 * methods by choosing a reader from the name and calling that reader's read_codefile. The error
 * output is set here on the first two outcomes and left to the _impl call on the third.
 */
#include <services/container/qfile_reader.hpp>

#include <fl/filesystem/path.hpp>
#include <fl/i18n/convert.hpp>
#include <services/container/unsaved_contents.hpp>

#include "services/container/extension_test.hpp"
#include "services/container/rich_reader.hpp"

namespace {

// The editor's text under the key, built only when the table holds any.
template <class MakeKey>
std::optional<std::u16string> unsavedText(MakeKey&& makeKey) {
    const UnsavedFileContentsMap& map = UnsavedFileContentsMap::GetInstance();
    // makeKey runs only past this test, so with an empty table no path is converted. The test and
    // the lookup lock separately; an entry erased in between simply gives nullopt.
    if (map.empty()) {
        return std::nullopt;
    }
    return map.lookup(makeKey());
}

bool endsWith(const std::u16string& text, std::u16string_view suffix) {
    // The size test must come first: for "a" and ".tfx" the subtraction 1 - 4 would wrap around.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

QfileReader::~QfileReader() = default;

std::u16string QfileReader::read_codefile(const std::u16string& path, ioErrorMessage* error) {
    if (!services::container::hasExtension(path, services::container::kCodeFileExtensions)) {
        *error = ioNotRead;
        return {};
    }
    // A plain path is looked up under the scheme "file", so an entry is found only if it was
    // inserted under that same canonical key.
    if (auto text = unsavedText([&] {
            const fl::filesystem::basic_path native(path, true);
            return foundation::storage::vfs::toCanonicalAbsoluteIRI(u"file", native.string());
        })) {
        *error = ioNoError;
        return *text;
    }
    return read_codefile_impl(path, error);
}

std::u16string QfileReader::read_codefile(const foundation::storage::vfs::AbsoluteIRI& iri,
                                          ioErrorMessage* error) {
    if (!services::container::hasExtension(iri.getName(),
                                           services::container::kCodeFileExtensions)) {
        *error = ioNotRead;
        return {};
    }
    if (auto text = unsavedText([&] {
            return foundation::storage::vfs::toCanonicalAbsoluteIRI(
                iri.getScheme(), fl::filesystem::detail::make_native_form(iri.getPath(), true));
        })) {
        *error = ioNoError;
        return *text;
    }
    return read_codefile_vfs_impl(iri, error);
}

SwitchableQfileReader::SwitchableQfileReader(QfileReader* defaultReader)
    : fTest(nullptr),
      fDefault(defaultReader),
      fRich(new services::container::RichOrvaneFileReader()),
      fPackaged(new services::container::TFXFileReader()),
      fUseTest([](const std::u16string&) { return false; }) {}

// Both readers belong to this object from here on and are deleted by the destructor, so they must
// be two distinct objects. With no rich or packaged reader, a ".tfx" name that useTest declines
// goes to the default reader.
SwitchableQfileReader::SwitchableQfileReader(
    QfileReader* testReader, QfileReader* defaultReader,
    const boost::function<bool(const std::u16string&)>& useTest)
    : fTest(testReader),
      fDefault(defaultReader),
      fRich(nullptr),
      fPackaged(nullptr),
      fUseTest(useTest) {}

SwitchableQfileReader::~SwitchableQfileReader() {
    // The predicate goes first, so whatever it captured is released while the readers still exist.
    fUseTest.clear();
    delete fPackaged;
    delete fRich;
    delete fDefault;
    delete fTest;
}

QfileReader* SwitchableQfileReader::get_reader(const std::u16string& name) const {
    // The test reader comes before the suffix rules, so it can take any name, ".ovx" included.
    if (fTest && fUseTest(name)) {
        return fTest;
    }
    // On the name as given, case-sensitive (unlike the extension test that
    // let the name in): "A.OVX" goes to the default reader.
    if (fRich && (endsWith(name, u".ovx") || endsWith(name, u".ovapp"))) {
        return fRich;
    }
    if (fPackaged && endsWith(name, u".tfx")) {
        return fPackaged;
    }
    return fDefault;
}

std::u16string SwitchableQfileReader::read_codefile_impl(const std::u16string& path,
                                                         ioErrorMessage* error) {
    return get_reader(path)->read_codefile(path, error);
}

std::u16string SwitchableQfileReader::read_codefile_vfs_impl(
    const foundation::storage::vfs::AbsoluteIRI& iri, ioErrorMessage* error) {
    return get_reader(iri.getName())->read_codefile(iri, error);
}
