#pragma once

// The facts that name this build's release, fixed when it was built.

#include <cstdint>
#include <functional>
#include <string>

#include <platform/api.hpp>

namespace foundation::release_info {

class KQ_PLATFORM_API ReleaseInfo {
  public:
    // The stage of the release. Other values may come from a fact source.
    enum class Status : std::int32_t { Development = 0, Prerelease = 1, Release = 2 };

    // The facts as they are when the object is made; may throw what the
    // fact source throws.
    ReleaseInfo();
    ~ReleaseInfo();

    std::string getORVANEVersion() const;       // "0.1.0"
    std::string getReleaseFamily() const;       // the release family name
    std::string getReleaseDescription() const;  // may be empty
    std::string getReleaseDate() const;         // "Mon D YYYY", such as "Apr 14 2025"
    std::uint32_t getUpdateLevel() const;
    Status getReleaseStatus() const;

    struct Facts {
        std::string version;
        std::string family;
        std::string description;
        std::string date;
        std::uint32_t updateLevel = 0;
        Status status = Status::Development;
    };

    // The facts of this build.
    static Facts builtIn();

  private:
    Facts fFacts;
};

namespace testing {
// Makes every ReleaseInfo constructed from now on take its facts from
// `source` (which may throw); an empty function restores the built-in facts.
KQ_PLATFORM_API void setFactsSource(std::function<ReleaseInfo::Facts()> source);
}  // namespace testing

}  // namespace foundation::release_info
