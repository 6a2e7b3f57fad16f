#pragma once
// Reading the language server's messages with a check at every step: a
// member a message lacks, or holds as another kind of value, is the client's
// error (ELspError, kInvalidParams for a request), never a read past a value.
#include <stdexcept>
#include <string>

#include "cli/LspText.h"

namespace pinlore::cli {

enum TErrorCode : int {
    kParseError = -32700,
    kInvalidRequest = -32600,
    kMethodNotFound = -32601,
    kInvalidParams = -32602,
    kInternalError = -32603,
    kServerNotInitialized = -32002,
    kRequestCancelled = -32800,
};

class ELspError : public std::runtime_error {
public:
    ELspError(int code, const std::string& message) : std::runtime_error(message), Code(code) {}
    int Code;
};

// The member of an object; raises ELspError when object is no object or
// lacks it.
const TJson& Member(const TJson& object, const char* name);
std::string StringMember(const TJson& object, const char* name);
// A whole number of 0 or more (a larger one than a long long holds is taken
// as the largest).
long long CountMember(const TJson& object, const char* name);
const TJson& ArrayMember(const TJson& object, const char* name);

// A Position: line and character, as the client counts them.
struct TPosition {
    long long Line = 0, Character = 0;
};
TPosition PositionMember(const TJson& object, const char* name);
// The line as an index into a text's lines (beyond any text when too large).
int LineOf(const TPosition& position);

// A member deep inside a value, or null when any step is missing or no
// object; for what a message may hold or leave out.
const TJson* Nested(const TJson& value, std::initializer_list<const char*> names);
bool NestedTrue(const TJson& value, std::initializer_list<const char*> names);

}  // namespace pinlore::cli
