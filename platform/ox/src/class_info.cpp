#include <ox/class_info.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <stdexcept>
#include <string_view>

#include "Array.hpp"

namespace {

struct ClassRecord {
    std::vector<std::string> superclasses;
    bool classSystem = false;
    std::map<std::string, ox::Method, std::less<>> methods;
};

// Classes by name. Readers share the lock; a method body runs outside it, so
// a method may itself call methods or define classes.
struct Classes {
    std::shared_mutex mutex;
    std::map<std::string, ClassRecord, std::less<>> byName;
};

Classes& classes() {
    static auto* instance = new Classes;  // never destroyed: arrays may outlive statics
    return *instance;
}

// Walks the class and its superclasses, depth first, each class once; stops
// when `visit` answers true. The caller holds the lock.
template <class Visit>
bool walk(const Classes& c, std::string_view name, std::set<std::string, std::less<>>& seen,
          Visit&& visit) {
    if (!seen.emplace(name).second) {
        return false;
    }
    const auto it = c.byName.find(name);
    if (visit(name, it == c.byName.end() ? nullptr : &it->second)) {
        return true;
    }
    if (it != c.byName.end()) {
        for (const std::string& super : it->second.superclasses) {
            if (walk(c, super, seen, visit)) {
                return true;
            }
        }
    }
    return false;
}

// The body of a method of the class (own or inherited); empty when none.
ox::Method findMethod(std::string_view className, std::string_view methodName) {
    Classes& c = classes();
    std::shared_lock lock(c.mutex);
    std::set<std::string, std::less<>> seen;
    ox::Method found;
    walk(c, className, seen, [&](std::string_view, const ClassRecord* record) {
        if (record == nullptr) {
            return false;
        }
        const auto m = record->methods.find(methodName);
        if (m == record->methods.end()) {
            return false;
        }
        found = m->second;
        return true;
    });
    return found;
}

class ClassInfo final : public xxInfo {
  public:
    oxArray* getMethod(const oxArray* object, const char* name) const override {
        if (object == nullptr || name == nullptr || !findMethod(oxGetClassName(object), name)) {
            return nullptr;
        }
        return oxCreateFunctionHandle(name);
    }

    void callMethod(const oxArray* method, const oxArray* object, int nlhs, oxArray** plhs,
                    int nrhs, const oxArray** prhs) const override {
        const char* name = oxGetFunctionHandleName(method);
        ox::Method body = name && object ? findMethod(oxGetClassName(object), name) : ox::Method();
        if (!body) {
            throw std::invalid_argument("The method is not a method of the object's class.");
        }
        body(object, nlhs, plhs, nrhs, prhs);
    }
};

}  // namespace

xxInfo::~xxInfo() = default;

xxInfo* oxGetInfo(const oxArray*) {
    // Every class resolves its methods by name at the call, so one behaviour
    // object serves them all.
    static ClassInfo* const info = new ClassInfo;
    return info;
}

bool omIsOCOS(const oxArray* array) {
    if (array == nullptr) {
        return false;
    }
    Classes& c = classes();
    std::shared_lock lock(c.mutex);
    const auto it = c.byName.find(std::string_view(oxGetClassName(array)));
    return it != c.byName.end() && it->second.classSystem;
}

namespace ox {

void defineClass(const std::string& name, const std::vector<std::string>& superclasses,
                 bool classSystem) {
    Classes& c = classes();
    std::unique_lock lock(c.mutex);
    ClassRecord& record = c.byName[name];
    record.superclasses = superclasses;
    record.classSystem = classSystem;
}

void defineMethod(const std::string& className, const std::string& methodName, Method body) {
    Classes& c = classes();
    std::unique_lock lock(c.mutex);
    c.byName[className].methods[methodName] = std::move(body);
}

void clearClasses() {
    Classes& c = classes();
    std::unique_lock lock(c.mutex);
    c.byName.clear();
}

}  // namespace ox

namespace ox::impl {

bool classIsA(std::string_view className, std::string_view target) {
    Classes& c = classes();
    std::shared_lock lock(c.mutex);
    std::set<std::string, std::less<>> seen;
    return walk(c, className, seen,
                [&](std::string_view name, const ClassRecord*) { return name == target; });
}

}  // namespace ox::impl
