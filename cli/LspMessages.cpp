/*
 * Reads members of parsed protocol messages and turns every missing member or wrong kind of value
 * into an ELspError with kInvalidParams, so a malformed request fails as the client's error. The
 * typed readers all go through Member. Nested and NestedTrue handle optional members and give null
 * or false instead of raising.
 */
#include "cli/LspMessages.h"

#include <algorithm>
#include <limits>

namespace pinlore::cli {

namespace {

std::string Named(const char* name) { return std::string("\"") + name + "\""; }

}  // namespace

const TJson& Member(const TJson& object, const char* name) {
    if (!object.is_object()) throw ELspError(kInvalidParams, "No object holds " + Named(name) + ".");
    const auto it = object.find(name);
    if (it == object.end()) throw ELspError(kInvalidParams, Named(name) + " is missing.");
    return *it;
}

std::string StringMember(const TJson& object, const char* name) {
    const TJson& value = Member(object, name);
    if (!value.is_string()) throw ELspError(kInvalidParams, Named(name) + " is no string.");
    return value.get<std::string>();
}

long long CountMember(const TJson& object, const char* name) {
    constexpr long long most = std::numeric_limits<long long>::max();
    const TJson& value = Member(object, name);
    // A whole number beyond the long long range arrives as unsigned and is clamped, so
    // 18446744073709551615 becomes 9223372036854775807.
    if (value.is_number_unsigned())
        return static_cast<long long>(std::min<unsigned long long>(value.get<unsigned long long>(), most));
    // Refuses negative numbers, fractions such as 1.5, and values that are no number.
    if (!value.is_number_integer() || value.get<long long>() < 0)
        throw ELspError(kInvalidParams, Named(name) + " is no whole number of 0 or more.");
    return value.get<long long>();
}

const TJson& ArrayMember(const TJson& object, const char* name) {
    const TJson& value = Member(object, name);
    if (!value.is_array()) throw ELspError(kInvalidParams, Named(name) + " is no array.");
    return value;
}

TPosition PositionMember(const TJson& object, const char* name) {
    const TJson& position = Member(object, name);
    return {CountMember(position, "line"), CountMember(position, "character")};
}

int LineOf(const TPosition& position) {
    // Lines past int's range are clamped to its largest value, which lies beyond any text's line
    // count, so no line is found there.
    return static_cast<int>(std::min<long long>(position.Line, std::numeric_limits<int>::max()));
}

const TJson* Nested(const TJson& value, std::initializer_list<const char*> names) {
    const TJson* at = &value;
    for (const char* name : names) {
        // A step that is no object ends the walk with null rather than a throw.
        if (!at->is_object()) return nullptr;
        const auto it = at->find(name);
        if (it == at->end()) return nullptr;
        at = &*it;
    }
    return at;
}

bool NestedTrue(const TJson& value, std::initializer_list<const char*> names) {
    const TJson* at = Nested(value, names);
    return at && at->is_boolean() && at->get<bool>();
}

}  // namespace pinlore::cli
