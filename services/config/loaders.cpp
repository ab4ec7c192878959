// The loader interfaces: only their destructors live here.

#include <services/config/loaders.hpp>

namespace services::config {

OvrJoiLoader::~OvrJoiLoader() = default;
OvmDeployedReadersLoader::~OvmDeployedReadersLoader() = default;
OvrComCliLoader::~OvrComCliLoader() = default;
OvrOvAutoRegisterLoader::~OvrOvAutoRegisterLoader() = default;
OvrKqoles05Loader::~OvrKqoles05Loader() = default;
OvrUiwLoader::~OvrUiwLoader() = default;

}  // namespace services::config
