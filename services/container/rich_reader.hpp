#pragma once

#include <services/container/qfile_reader.hpp>

namespace services::container {

// Rich code files (".ovx", ".ovapp"): the code text that the live-code
// library extracts from the package.
class RichOrvaneFileReader : public QfileReader {
  public:
    RichOrvaneFileReader();
    ~RichOrvaneFileReader() override;

  private:
    std::u16string read_codefile_impl(const std::u16string& path, ioErrorMessage* error) override;
    std::u16string read_codefile_vfs_impl(const foundation::storage::vfs::AbsoluteIRI& iri,
                                          ioErrorMessage* error) override;
};

}  // namespace services::container
