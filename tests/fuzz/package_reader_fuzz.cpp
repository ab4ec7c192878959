// libFuzzer target for the package reader: any bytes as a ".tfx" and a rich
// code file give a text with a result code or the file-open error, never
// more; parts never leave the package.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <foundation/core/except/Exception.hpp>
#include <services/container/qfile_reader.hpp>

#include "tests/services/container/container_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto memory = [] {
        auto m = std::make_shared<containertest::MemoryProvider>();
        Dunmarrow::OrvaneStorageSystem::GetStorageSystemReference().setProvider(u"mem", m);
        return m;
    }();
    static SwitchableQfileReader reader(new PlaintextQfileReader());
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    memory->files[u"/f.tfx"] = bytes;
    memory->files[u"/f.ovx"] = bytes;
    for (const char16_t* name : {u"mem:///f.tfx", u"mem:///f.ovx"}) {
        ioErrorMessage code = ioReadFailed;
        try {
            const std::u16string text =
                reader.read_codefile(foundation::storage::vfs::AbsoluteIRI(name), &code);
            if (code != ioNoError && code != ioNotRead) {
                std::abort();  // the file exists: never "not found" or "read failed"
            }
            if (code != ioNoError && !text.empty()) {
                std::abort();
            }
        } catch (const foundation::core::except::IMsgIDException& e) {
            if (e.get_error_id() != "ORVANE:fileio:cantOpenFile") {
                std::abort();
            }
        }
    }
    return 0;
}
