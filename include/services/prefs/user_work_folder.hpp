#pragma once

// The user's work folder: the setting "UserPath" of the settings node
// "orvane". A value beginning with "$documents" stands for the folder named
// by ORVANE_USERWORKDIR when that is set and not empty, else has every
// "$documents" replaced by the user's Documents folder (XDG_DOCUMENTS_DIR of
// the user-dirs file of the configuration home, else ~/Documents). The
// folder is made when missing, unless the user set the path himself (a value
// at the "user" level) and the factory value was not asked for.

#include <string>

#include <foundation/core/except/Exception.hpp>
#include <ovutil/contextmgr/ContextRegistry.hpp>
#include <services/export.hpp>

namespace services {

class SERVICES_API SettingsNodeDoesNotExist
    : public virtual foundation::core::except::IInternalException {
  public:
    explicit SettingsNodeDoesNotExist(std::u16string&& path);
    SettingsNodeDoesNotExist(const SettingsNodeDoesNotExist&);
    SettingsNodeDoesNotExist(SettingsNodeDoesNotExist&&) noexcept;
    SettingsNodeDoesNotExist& operator=(const SettingsNodeDoesNotExist&);
    SettingsNodeDoesNotExist& operator=(SettingsNodeDoesNotExist&&) noexcept;
    ~SettingsNodeDoesNotExist() override;
    SettingsNodeDoesNotExist* clone() const override;
    [[noreturn]] void rethrow() const override;
    // The full path of the missing node; "root" for a missing settings root.
    const std::u16string& GetSettingsPath() const;

  private:
    std::u16string fText;
};

class SERVICES_API CouldNotResolveDocumentsDir
    : public virtual foundation::core::except::IInternalException {
  public:
    explicit CouldNotResolveDocumentsDir(std::u16string&& value);
    CouldNotResolveDocumentsDir(const CouldNotResolveDocumentsDir&);
    CouldNotResolveDocumentsDir(CouldNotResolveDocumentsDir&&) noexcept;
    CouldNotResolveDocumentsDir& operator=(const CouldNotResolveDocumentsDir&);
    CouldNotResolveDocumentsDir& operator=(CouldNotResolveDocumentsDir&&) noexcept;
    ~CouldNotResolveDocumentsDir() override;
    CouldNotResolveDocumentsDir* clone() const override;
    [[noreturn]] void rethrow() const override;
    const std::u16string& GetPathToResolve() const;

  private:
    std::u16string fText;
};

class SERVICES_API CouldNotCreateUserWorkFolder
    : public virtual foundation::core::except::IInternalException {
  public:
    explicit CouldNotCreateUserWorkFolder(std::u16string&& folder);
    CouldNotCreateUserWorkFolder(const CouldNotCreateUserWorkFolder&);
    CouldNotCreateUserWorkFolder(CouldNotCreateUserWorkFolder&&) noexcept;
    CouldNotCreateUserWorkFolder& operator=(const CouldNotCreateUserWorkFolder&);
    CouldNotCreateUserWorkFolder& operator=(CouldNotCreateUserWorkFolder&&) noexcept;
    ~CouldNotCreateUserWorkFolder() override;
    CouldNotCreateUserWorkFolder* clone() const override;
    [[noreturn]] void rethrow() const override;
    const std::u16string& GetUserWorkFolderToCreate() const;

  private:
    std::u16string fText;
};

}  // namespace services

// With a language virtual machine: the settings of the runtime `id`; every
// failure becomes a warning (ORVANE:settings:config:*, ORVANE:qpath:*) and
// the call returns, the outputs holding what was assigned before it.
SERVICES_API void svGetPref_UserWorkFolder(std::u16string& value, std::u16string& folder,
                                           bool factory, const ovutil::contextmgr::OvrID& id);
// Without one: the standalone settings; the failures are thrown.
SERVICES_API void svGetPref_UserWorkFolder_NonOVM(std::u16string& value, std::u16string& folder,
                                                  bool factory);
