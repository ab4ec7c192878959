/*
 * Registers named switches and builtins in one process-wide table, finds them again, and lists,
 * counts and resets them for the command language. Registrations, made by function or by static
 * object, are turned into a record and pass through one entry that converts failures into user
 * errors. Listing, resetting and printing copy the process table into a machine table first and
 * walk that. Where platform switches are reported too, they come after the table's own. The
 * overloads with the builtin signature check argument counts before anything else.
 */
#include <services/feature_control.hpp>

#include <cstdlib>

#include <fl/i18n/convert.hpp>
#include <foundation/feature/IFeature.hpp>
#include <ox/matrix.hpp>
#include <services/io/streams/uout.hpp>

#include "services/common/user_error.hpp"
#include "services/state/feature_errors.hpp"
#include "services/state/feature_table.hpp"

using services::state::detail::checkBuiltinArgs;
using services::state::detail::FeatureTable;
using services::state::detail::processFeatureTable;

namespace {

// The one entry every registration goes through.
void registerFeatureEntry(const svFeature& record, bool allowDuplicate) {
    if (!record.name) {
        // Nothing to fold or keep: refused before the table is touched.
        services::detail::throwUserError(ORVANE::feature::failedToAddFeature(""));
    }
    // The duplicate handler has to stand before the catch-all, which would otherwise report a
    // taken name as a general failure.
    try {
        processFeatureTable().add(record, allowDuplicate);
    } catch (const FeatureTable::DuplicateFeatureException&) {
        services::detail::throwUserError(ORVANE::feature::duplicateFeature(record.name));
    } catch (...) {
        services::detail::throwUserError(ORVANE::feature::failedToAddFeature(record.name));
    }
}

// The values are positional and must follow the member order of svFeature. The fourth and sixth
// start as null and zero because no registration function takes a value for them.
svFeature makeRecord(const char* name, int value, void (*callback)(int), svFeatureBuiltin builtin,
                     svFeatureBuiltin2 builtin2) {
    return svFeature{name, value, callback, nullptr, builtin, 0, builtin2};
}

// A switch with no handler; readers elsewhere only test its value.
const SvRegisterFeature warningEventsOnlyRegistration("warningEventsOnly", 0, nullptr, nullptr);

}  // namespace

// When both handlers are given, the feature command calls the builtin and does not reach the
// change callback.
void svRegisterFeature(const char* name, int value, void (*changeCallback)(int),
                       svFeatureBuiltin builtin) {
    registerFeatureEntry(makeRecord(name, value, changeCallback, builtin, nullptr), false);
}

void svRegisterBuiltin(const char* name, int value, svFeatureBuiltin builtin) {
    registerFeatureEntry(makeRecord(name, value, nullptr, builtin, nullptr), false);
}

// The one registration that asks the table to accept a name it already has. The handler is passed
// the record's name when called, so one function can serve several names.
void svRegisterBuiltin2Feature(const char* name, svFeatureBuiltin2 builtin) {
    registerFeatureEntry(makeRecord(name, 0, nullptr, nullptr, builtin), true);
}

// Lets a namespace-scope object register during static initialization. Such an object needs a name
// not yet taken, because an exception that escapes static initialization ends the program.
SvRegisterFeature::SvRegisterFeature(const char* name, int value, void (*changeCallback)(int),
                                     svFeatureBuiltin builtin) {
    svRegisterFeature(name, value, changeCallback, builtin);
}

SvRegisterBuiltin::SvRegisterBuiltin(const char* name, int value, svFeatureBuiltin builtin) {
    svRegisterBuiltin(name, value, builtin);
}

// The pointer leads to the record itself and not a copy: the feature command sets the switch's
// value through it. A null name counts as not found.
svFeature* svFindFeatureEntry(const char* name) {
    if (!name) {
        return nullptr;
    }
    return processFeatureTable().find(name);
}

// Gives the stored number, not just 0 or 1. An unknown name reads as 0 like a switch that is off;
// svIsFeatureRegistered tells the two apart.
int svIsFeatureEnabled(const char* name) {
    const svFeature* record = svFindFeatureEntry(name);
    return record ? services::state::detail::recordValue(*record) : 0;
}

bool svIsFeatureRegistered(const char* name) {
    return name && processFeatureTable().contains(name);
}

// Only a variable that is set and not empty counts, so the value "0" enables too. It is read anew
// at each call.
bool svInternalFeaturesEnabled() {
    const char* value = std::getenv("KQE_INSTALL");
    return value && *value;
}

namespace services::state {

// The table is asked first, so its record hides a platform switch of the same name. For a platform
// switch the count is writes plus reads: 2 and 3 give 5.
double featureCallCount(const std::u16string& name) {
    const std::string narrow = fl::i18n::to_string(name);
    if (const svFeature* record = processFeatureTable().find(narrow)) {
        return static_cast<double>(detail::recordCallCount(*record));
    }
    foundation::feature::FeaturePtr feature =
        foundation::feature::management::getFeatureIgnoreCase(narrow);
    if (!feature) {
        services::detail::throwUserError(ORVANE::feature::unknownFeature(name));
    }
    return static_cast<double>(feature->getWriteCount() + feature->getReadCount());
}

// Resets the table's records only; the read and write counts of platform switches are left as they
// are.
void clearFeatureCounts() {
    detail::HeldVmTable vm;
    processFeatureTable().copyToVm(vm.map());
    for (auto& entry : vm.map()) {
        detail::setRecordCallCount(*entry.second, 0);
    }
}

std::unique_ptr<matrix::typed_row_vector<matrix::structure>, matrix::detail::oxDestroy_deleter>
svListFeatures() {
    static const std::vector<std::string> fields = {"name", "value", "has_callback", "has_builtin",
                                                    "call_count"};
    using Listing = matrix::typed_row_vector<matrix::structure>;
    const bool enabled = svInternalFeaturesEnabled();
    std::vector<foundation::feature::FeaturePtr> platform =
        foundation::feature::management::getAllFeatures();

    // Without internal features the result has no rows but the same field names, so callers can
    // rely on the fields either way.
    if (!enabled) {
        return Listing::create(0, fields);
    }

    FeatureTable& table = processFeatureTable();
    table.size();  // refuses a table too large for the listing's size
    detail::HeldVmTable vm;
    table.copyToVm(vm.map());
    // Sized from the machine table as copied, which is what the rows come from.
    const std::size_t rows = vm.map().size() + platform.size();
    // Three table records and two platform switches make five rows: the first loop fills 0 to 2,
    // the second 3 and 4. Both share the row counter, so the size must be the exact sum.
    auto list = Listing::create(rows, fields);

    auto number = [](double v) { return matrix::create(v); };
    std::size_t row = 0;
    for (const auto& [key, record] : vm.map()) {
        // A null name is listed as empty text, since a string_view must not be built from a null
        // pointer.
        list->set(row, 0, matrix::create(std::string_view(record->name ? record->name : "")));
        list->set(row, 1, number(detail::recordValue(*record)));
        list->set(row, 2, number(record->callback ? 1 : 0));
        list->set(row, 3, number(record->builtin ? 1 : 0));
        list->set(row, 4, number(static_cast<double>(detail::recordCallCount(*record))));
        ++row;
    }
    for (const auto& feature : platform) {
        list->set(row, 0, matrix::create(feature->getName()));
        list->set(row, 1, number(feature->get()));
        // Platform switches have no svFeature record, so both handler columns are zero.
        list->set(row, 2, number(0));
        list->set(row, 3, number(0));
        list->set(row, 4,
                  number(static_cast<double>(feature->getReadCount() + feature->getWriteCount())));
        ++row;
    }
    return list;
}

void featureCallCount(int nlhs, ArrayPtr*, int nrhs, const oxArray* const*) {
    checkBuiltinArgs(nlhs, 1, nrhs, 1, 1);
    services::detail::throwUserError(ORVANE::feature::FeatureCallCount());
}

void clearFeatureCounts(int nlhs, ArrayPtr*, int nrhs, const oxArray* const*) {
    checkBuiltinArgs(nlhs, 0, nrhs, 0, 0);
    clearFeatureCounts();
}

void printFeatureCounts(int nlhs, ArrayPtr*, int nrhs, const oxArray* const*) {
    checkBuiltinArgs(nlhs, 0, nrhs, 0, 0);
    // Printing is skipped silently here, but wrong argument counts have already been raised by the
    // check above.
    if (!svInternalFeaturesEnabled()) {
        return;
    }
    // The lines are made first and written after: a sink may look switches
    // up while it writes, which must not meet the table's guard.
    std::u16string text;
    auto line = [&text](std::string_view name, std::uint64_t count) {
        text += fl::i18n::to_ustring(name);
        text += u'=';
        // The digits are ASCII, so widening each char gives the right UTF-16 unit. A name "abc"
        // with count 12 becomes "abc=12" and a line feed.
        for (char c : std::to_string(count)) {
            text += static_cast<char16_t>(c);
        }
        text += u'\n';
    };
    {
        // The surrounding block ends the hold on the machine table before the platform switches
        // are read and the text is written.
        detail::HeldVmTable vm;
        processFeatureTable().copyToVm(vm.map());
        for (const auto& [key, record] : vm.map()) {
            line(key, detail::recordCallCount(*record));
        }
    }
    for (const auto& feature : foundation::feature::management::getAllFeatures()) {
        line(feature->getName(), feature->getWriteCount() + feature->getReadCount());
    }
    services::io::uout out;
    out << text;
}

void svListFeatures(int nlhs, ArrayPtr* plhs, int nrhs, const oxArray* const*) {
    checkBuiltinArgs(nlhs, 1, nrhs, 0, 0);
    auto list = svListFeatures();
    // The first slot is filled whenever slots exist, even if no output was requested. Without
    // slots the list is simply destroyed.
    if (plhs) {
        plhs[0].reset(matrix::to_orvane(std::move(list)));
    }
}

}  // namespace services::state
