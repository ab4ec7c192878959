#pragma once

// The loader interfaces of the deployable runtime's component libraries.
// They are implemented elsewhere: the operations and their meaning belong to
// the implementing libraries (here they are numbered in their table order);
// this library only fixes the table layout and the construction, copying
// and destruction. OvrJoiLoader is found as a service (see svIsJavaFcn).

#include <ox/ox.hpp>
#include <services/export.hpp>

namespace services::config {

class SERVICES_API OvrJoiLoader {
  public:
    OvrJoiLoader() = default;
    OvrJoiLoader(const OvrJoiLoader&) = default;
    OvrJoiLoader& operator=(const OvrJoiLoader&) { return *this; }
    virtual ~OvrJoiLoader();
    virtual void operation1() = 0;
    virtual void operation2() = 0;
    virtual void operation3() = 0;
    virtual void operation4() = 0;
    virtual void operation5() = 0;
    virtual void operation6() = 0;
    virtual void operation7() = 0;
    // The builtin behind svIsJavaFcn, handed its four arguments unchanged.
    virtual void isJavaFcn(int nlhs, oxArray** plhs, int nrhs, oxArray** prhs) = 0;
    virtual void operation9() = 0;
    virtual void operation10() = 0;
};

class SERVICES_API OvmDeployedReadersLoader {
  public:
    OvmDeployedReadersLoader() = default;
    OvmDeployedReadersLoader(const OvmDeployedReadersLoader&) = default;
    OvmDeployedReadersLoader& operator=(const OvmDeployedReadersLoader&) { return *this; }
    virtual void operation1() = 0;
    virtual void operation2() = 0;
    virtual void operation3() = 0;
    virtual ~OvmDeployedReadersLoader();
};

class SERVICES_API OvrComCliLoader {
  public:
    OvrComCliLoader() = default;
    OvrComCliLoader(const OvrComCliLoader&) = default;
    OvrComCliLoader& operator=(const OvrComCliLoader&) { return *this; }
    virtual void operation1() = 0;
    virtual ~OvrComCliLoader();
};

class SERVICES_API OvrOvAutoRegisterLoader {
  public:
    OvrOvAutoRegisterLoader() = default;
    OvrOvAutoRegisterLoader(const OvrOvAutoRegisterLoader&) = default;
    OvrOvAutoRegisterLoader& operator=(const OvrOvAutoRegisterLoader&) { return *this; }
    virtual void operation1() = 0;
    virtual void operation2() = 0;
    virtual ~OvrOvAutoRegisterLoader();
};

class SERVICES_API OvrKqoles05Loader {
  public:
    OvrKqoles05Loader() = default;
    OvrKqoles05Loader(const OvrKqoles05Loader&) = default;
    OvrKqoles05Loader& operator=(const OvrKqoles05Loader&) { return *this; }
    virtual void operation1() = 0;
    virtual void operation2() = 0;
    virtual ~OvrKqoles05Loader();
};

class SERVICES_API OvrUiwLoader {
  public:
    OvrUiwLoader() = default;
    OvrUiwLoader(const OvrUiwLoader&) = default;
    OvrUiwLoader& operator=(const OvrUiwLoader&) { return *this; }
    virtual void operation1() = 0;
    virtual void operation2() = 0;
    virtual void operation3() = 0;
    virtual void operation4() = 0;
    virtual void operation5() = 0;
    virtual void operation6() = 0;
    virtual void operation7() = 0;
    virtual void operation8() = 0;
    virtual ~OvrUiwLoader();
    virtual void operation9() = 0;
};

}  // namespace services::config
