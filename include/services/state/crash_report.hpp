#pragma once

// The sections of named text properties that crash reports carry: the
// machine configuration, additional log files and program state. Each is a
// process-wide set that anybody may fill at any time; the crash reporter
// writes each section with `format`.

#include <map>
#include <ostream>
#include <string>

#include <boost/noncopyable.hpp>
#include <boost/thread/mutex.hpp>

#include <services/export.hpp>

namespace services {

class SERVICES_API CrashReportProperties : private boost::noncopyable {
  public:
    CrashReportProperties();

    // Values are stored as UTF-8: a value that is not UTF-8 is read in the
    // calling thread's default character set and converted.
    // Adds the property unless the name is present (the old value stays).
    void addProperty(const std::string& name, const std::string& value);
    // Stores the value, replacing an earlier one or creating the property.
    void resetProperty(const std::string& name, const std::string& value);
    // Removes the property; an absent name changes nothing.
    void removeProperty(const std::string& name);
    // The value, or the empty text for an absent name.
    std::string getProperty(const std::string& name) const;

    // Writes the set's section. The stream's format state is restored
    // afterwards, also when writing throws.
    virtual void format(std::ostream& out) const = 0;

  protected:
    virtual ~CrashReportProperties();

    // The properties, guarded by the mutex (not recursive: a `format` must
    // not call the property operations of its own set).
    mutable boost::mutex fMutex;
    std::map<std::string, std::string> fProperties;
};

// "Configuration:": the machine the process runs on. Filled at its first use
// with "ORVANE Version", "Operating System", "Processor ID", "ORVANE Root",
// "ORVANE Architecture", "Default Encoding" and "Process ID".
class SERVICES_API machine_config : public CrashReportProperties {
  public:
    static machine_config& instance();
    void format(std::ostream& out) const override;
    ~machine_config() override;

  private:
    machine_config();
};

// "Additional Log Files:": names and paths of log files worth attaching.
class SERVICES_API LogFiles : public CrashReportProperties {
  public:
    LogFiles();
    ~LogFiles() override;
    static LogFiles& instance();
    void format(std::ostream& out) const override;
    // A copy of all properties.
    const std::map<std::string, std::string> getProperties() const;
};

// "Program State:": free-form blocks of state.
class SERVICES_API ProgramState : public CrashReportProperties {
  public:
    ProgramState();
    ~ProgramState() override;
    static ProgramState& instance();
    void format(std::ostream& out) const override;
};

}  // namespace services

// The host's display query (for other libraries; this one never calls it).
// The slot is null until set; null may be stored.
SERVICES_API void svSetDisplayQueryFunctions(const char* (*fn)());
SERVICES_API void svGetDisplayQueryFunctions(const char* (**out)());
