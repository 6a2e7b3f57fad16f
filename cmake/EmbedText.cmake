# Turns the file SOURCE into a C++ source DEST defining FUNCTION (a function
# in namespace pinlore returning the file's bytes as a std::string), so that
# the text lives once in the project, as a file, and is part of the program.
file(READ "${SOURCE}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${DEST}.tmp"
"// Generated from ${SOURCE} at build time; do not edit.\n"
"#include <string>\n\n"
"namespace pinlore {\n\n"
"std::string ${FUNCTION}() {\n"
"    static const unsigned char bytes[] = {${bytes}0x00};\n"
"    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes - 1);\n"
"}\n\n"
"}  // namespace pinlore\n")
file(COPY_FILE "${DEST}.tmp" "${DEST}" ONLY_IF_DIFFERENT)
file(REMOVE "${DEST}.tmp")
