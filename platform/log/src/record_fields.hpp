#pragma once

#include <string>

#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core/record_view.hpp>
#include <boost/log/expressions/message.hpp>

#include "foundation/log/diagnostic_logger.hpp"

namespace foundation::log::detail {

// Reads what a diagnostic record carries into `r` (a ring record or a
// captured one): channel, type, indentation, text, file and line. A field the
// record lacks is left empty, or 0.
template <class Fields>
void read_record_fields(const boost::log::record_view& rec, Fields& r) {
    namespace bl = boost::log;
    const auto text_of = [&rec](const bl::attribute_name& name) {
        const auto value = bl::extract<std::string>(name, rec);
        return value ? value.get() : std::string();
    };
    const auto number_of = [&rec](const bl::attribute_name& name) {
        const auto value = bl::extract<int>(name, rec);
        return value ? value.get() : 0;
    };
    r.channel = text_of(attribute_names::channel);
    r.type = number_of(attribute_names::type);
    r.indentation = number_of(attribute_names::indentation);
    r.text = text_of(bl::expressions::tag::message::get_name());
    r.file = text_of(attribute_names::file);
    r.line = number_of(attribute_names::line);
}

}  // namespace foundation::log::detail
