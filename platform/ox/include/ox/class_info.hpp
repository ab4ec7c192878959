#pragma once

// Class behaviour objects: the methods of an array's class, looked up by name
// and called. Classes and their methods are defined at run time (by the
// environment's class system; here by hosts and tests through ox::defineClass
// and ox::defineMethod). A class inherits the methods and the class
// membership (oxIsA) of its superclasses.

#include <functional>
#include <string>
#include <vector>

#include <ox/ox.hpp>
#include <platform/api.hpp>

// The behaviour object of one class. Owned by the array library; valid for
// the life of the process.
class KQ_PLATFORM_API xxInfo {
  public:
    xxInfo() = default;
    xxInfo(const xxInfo&) = delete;
    xxInfo& operator=(const xxInfo&) = delete;
    virtual ~xxInfo();

    // The method `name` of the object's class (its own or a superclass's), as
    // a new function-handle array the caller owns; null when there is none.
    virtual oxArray* getMethod(const oxArray* object, const char* name) const = 0;
    // Calls a method that getMethod returned with the object and the further
    // inputs; fills up to nlhs output slots (a method may leave them null).
    // std::invalid_argument when `method` is not a method of the object's
    // class; whatever the method raises passes to the caller.
    virtual void callMethod(const oxArray* method, const oxArray* object, int nlhs, oxArray** plhs,
                            int nrhs, const oxArray** prhs) const = 0;
};

// The behaviour object of the array's class (of any class, defined or not).
KQ_PLATFORM_API xxInfo* oxGetInfo(const oxArray* array);

// Whether the array's class belongs to the class system (ox::defineClass with
// classSystem set).
KQ_PLATFORM_API bool omIsOCOS(const oxArray* array);

namespace ox {

// A method body: the object, the number of outputs asked for and their slots
// (the body stores new arrays the caller then owns), the further inputs.
using Method = std::function<void(const oxArray* object, int nlhs, oxArray** plhs, int nrhs,
                                  const oxArray** prhs)>;

// Defines (or redefines) a class: its direct superclasses, in order, and
// whether it belongs to the class system. Methods defined before stay.
KQ_PLATFORM_API void defineClass(const std::string& name,
                                 const std::vector<std::string>& superclasses,
                                 bool classSystem = false);
// Defines (or replaces) a method of a class; the class need not be defined
// (a built-in class such as "double" may get methods too).
KQ_PLATFORM_API void defineMethod(const std::string& className, const std::string& methodName,
                                  Method body);
// Forgets every class and method (tests).
KQ_PLATFORM_API void clearClasses();

}  // namespace ox
