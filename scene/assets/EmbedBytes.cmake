# Turns a binary file into a C++ source that returns its bytes, so that data made at build
# time lives inside the program.
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DHEADER=dir/Header.h -DFUNCTION=Name -P EmbedBytes.cmake
# The header declares: const std::vector<uint8_t>& Name();
foreach(var INPUT OUTPUT HEADER FUNCTION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "EmbedBytes.cmake needs -D${var}=...")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" length)
if(length EQUAL 0)
  message(FATAL_ERROR "EmbedBytes.cmake: ${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line keeps the generated file readable in a diff or a debugger.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n  " bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)

set(content "// Generated at build time from ${name} by EmbedBytes.cmake: do not edit.
#include \"${HEADER}\"

#include <iterator>

namespace {
const uint8_t kBytes[] = {
  ${bytes}
};
}  // namespace

const std::vector<uint8_t>& ${FUNCTION}() {
  static const std::vector<uint8_t> bytes(std::begin(kBytes), std::end(kBytes));
  return bytes;
}
")
# Written only when it changes, so an unchanged picture does not recompile the library.
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "${content}" @ONLY)
