// Release and version texts, read once from the platform's release facts.

#include <services/state/release.hpp>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include <foundation/release_info/ReleaseInfo.hpp>

namespace {

using foundation::release_info::ReleaseInfo;

constexpr std::size_t kFactLength = 64;
constexpr std::size_t kTextLength = 256;

// The facts as read, each text cut to 63 characters.
struct VersionInfo {
    char version[kFactLength];
    char releaseFamily[kFactLength];
    char description[kFactLength];
    char date[kFactLength];
    std::uint32_t updateLevel;
    ReleaseInfo::Status releaseStatus;
};

// Copies at most capacity - 1 characters and always ends the text.
void copyText(char* buffer, std::size_t capacity, std::string_view text) {
    const std::size_t n = text.size() < capacity ? text.size() : capacity - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

VersionInfo readVersionInfo() {
    const ReleaseInfo info;
    VersionInfo record{};
    copyText(record.releaseFamily, kFactLength, info.getReleaseFamily());
    copyText(record.date, kFactLength, info.getReleaseDate());
    copyText(record.description, kFactLength, info.getReleaseDescription());
    copyText(record.version, kFactLength, info.getORVANEVersion());
    record.updateLevel = info.getUpdateLevel();
    record.releaseStatus = info.getReleaseStatus();
    return record;
}

struct Month {
    const char* abbreviation;
    const char* name;
};
constexpr Month kMonths[12] = {
    {"Jan", "January"},   {"Feb", "February"}, {"Mar", "March"},    {"Apr", "April"},
    {"May", "May"},       {"Jun", "June"},     {"Jul", "July"},     {"Aug", "August"},
    {"Sep", "September"}, {"Oct", "October"},  {"Nov", "November"}, {"Dec", "December"},
};

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// An unsigned number as scanf's %u reads one: blanks, an optional sign, digits.
// Values past `limit` (and negative ones) are refused.
bool scanNumber(const char*& p, unsigned int limit, unsigned int& out) {
    while (isBlank(*p)) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
        return false;
    }
    std::uint64_t value = 0;
    bool tooBig = false;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        value = value * 10 + static_cast<unsigned>(*p - '0');
        tooBig = tooBig || value > limit;
        if (tooBig) {
            value = limit + 1ull;  // keeps the number from wrapping
        }
        ++p;
    }
    if (tooBig || (negative && value != 0)) {
        return false;
    }
    out = static_cast<unsigned int>(value);
    return true;
}

// The month, day and year of a date "Mon D YYYY" (the form scanf reads with
// "%3s %u %u%1s": nothing but blanks after the year); false for any other text
// and for a day outside 1 to 31 or a year past 9999.
bool parseDate(const char* date, int& month, unsigned int& day, unsigned int& year) {
    const char* p = date;
    while (isBlank(*p)) {
        ++p;
    }
    const char* word = p;
    while (*p != '\0' && !isBlank(*p) && p - word < 3) {
        ++p;
    }
    const std::string_view abbreviation(word, static_cast<std::size_t>(p - word));
    month = 0;
    for (int m = 0; m < 12; ++m) {
        if (abbreviation == kMonths[m].abbreviation) {
            month = m + 1;
        }
    }
    if (month == 0 || !scanNumber(p, 31, day) || day < 1 || !scanNumber(p, 9999, year)) {
        return false;
    }
    while (isBlank(*p)) {
        ++p;
    }
    return *p == '\0';
}

struct ReleaseTexts {
    char version[kTextLength] = "";
    char splashVersion[kTextLength] = "";
    char imageDate[kTextLength] = "";
    char splashArch[kTextLength] = "";
    char fullReleaseName[kTextLength] = "";
    char description[kTextLength] = "";
    char releaseDate[kFactLength] = "";
    std::uint32_t updateLevel = 0;
    ReleaseInfo::Status releaseStatus = ReleaseInfo::Status::Development;
    char releaseStage[kTextLength] = "";
};

ReleaseTexts gTexts;

std::mutex& readMutex() {
    static std::mutex* m = new std::mutex;  // usable by getters called during exit
    return *m;
}
bool gRead = false;

void fillTexts(const VersionInfo& record) {
    const char* separator = record.description[0] != '\0' ? " " : "";
    std::snprintf(gTexts.version, kTextLength, "%s (%s)%s%s", record.version, record.releaseFamily,
                  separator, record.description);
    std::snprintf(gTexts.splashVersion, kTextLength, "%s%s%s (%s)", record.releaseFamily, separator,
                  record.description, record.version);

    std::string arch = "64";
    arch += "-bit (";
    arch += "glnxa64";
    arch += ")";
    copyText(gTexts.splashArch, kTextLength, arch);

    copyText(gTexts.fullReleaseName, kTextLength, record.releaseFamily);
    copyText(gTexts.description, kTextLength, record.description);

    int month = 0;
    unsigned int day = 0, year = 0;
    if (parseDate(record.date, month, day, year)) {
        char iso[kFactLength];
        std::snprintf(iso, sizeof iso, "%4.4u-%2.2u-%2.2u", year, static_cast<unsigned>(month),
                      day);
        copyText(gTexts.releaseDate, kFactLength, iso);
        char longDate[kTextLength];
        std::snprintf(longDate, sizeof longDate, "%s %u, %u", kMonths[month - 1].name, day, year);
        copyText(gTexts.imageDate, kFactLength + 1, longDate);
    } else {
        copyText(gTexts.releaseDate, kFactLength, record.date);
        copyText(gTexts.imageDate, kFactLength + 1, record.date);
    }

    gTexts.updateLevel = record.updateLevel;
    gTexts.releaseStatus = record.releaseStatus;
    // The stage text is fixed here, once, so readers never write the buffer.
    const char* stage = nullptr;
    switch (record.releaseStatus) {
        case ReleaseInfo::Status::Development:
            stage = "development";
            break;
        case ReleaseInfo::Status::Prerelease:
            stage = "prerelease";
            break;
        case ReleaseInfo::Status::Release:
            stage = "release";
            break;
    }
    if (stage != nullptr) {
        copyText(gTexts.releaseStage, kTextLength, stage);
    }
}

// Reads the facts on the first call; a read that throws leaves them unread
// for the next caller to try again.
const ReleaseTexts& texts() {
    std::lock_guard<std::mutex> lock(readMutex());
    if (!gRead) {
        fillTexts(readVersionInfo());
        gRead = true;
    }
    return gTexts;
}

}  // namespace

const char* svOrvaneVersion() {
    return texts().version;
}
const char* svOrvaneSplashVersion() {
    return texts().splashVersion;
}
const char* svOrvaneSplashArch() {
    return texts().splashArch;
}
const char* svOrvaneFullReleaseName() {
    return texts().fullReleaseName;
}
const char* svOrvaneDescription() {
    return texts().description;
}
const char* svOrvaneReleaseDate() {
    return texts().releaseDate;
}
const char* svOrvaneImageDate() {
    return texts().imageDate;
}
unsigned int svOrvaneReleaseUpdateLevel() {
    return texts().updateLevel;
}
const char* svOrvaneReleaseStage() {
    return texts().releaseStage;
}

const char* svOrvaneRelease() {
    return "3107k";
}

const char* svOrvaneLegalText() {
    return "This program is distributed under the terms of its license agreement.";
}

bool _svReadVersionInfoTestHook() {
    // Like every getter it first makes the one-time read; what it prints is
    // read afresh and never reaches the texts.
    texts();
    const VersionInfo record = readVersionInfo();
    std::printf("  Version: [%s]\n", record.version);
    std::printf("  Release: [%s]\n", record.releaseFamily);
    std::printf("  Description: [%s]\n", record.description);
    std::printf("  Date: [%s]\n", record.date);
    return true;
}
