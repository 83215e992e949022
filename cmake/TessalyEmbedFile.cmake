# Run by tessaly_add_form_file (TessalyFormFile.cmake) at build time, as
#   cmake -DINPUT=<file> -DOUTPUT=<source> -DSYMBOL=<name> -DSHOWN=<file as shown> -P <this>
# Writes <source>, which defines `extern const std::string_view <name>` holding INPUT's bytes.
foreach(Variable INPUT OUTPUT SYMBOL SHOWN)
  if(NOT DEFINED ${Variable})
    message(FATAL_ERROR "TessalyEmbedFile.cmake needs -D${Variable}=...")
  endif()
endforeach()
if(NOT EXISTS ${INPUT})
  message(FATAL_ERROR "The form file ${INPUT} does not exist")
endif()

file(READ ${INPUT} Hex HEX)
string(LENGTH "${Hex}" HexLength)
math(EXPR Size "${HexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," Bytes "${Hex}")
# Sixteen bytes to a line (CMake's expressions have no counted repetition).
string(REPEAT "'\\\\x[0-9a-f][0-9a-f]'," 16 Line)
string(REGEX REPLACE "(${Line})" "\\1\n    " Bytes "${Bytes}")

string(CONFIGURE [==[// Generated from @SHOWN@ when the program is built: edit that file, not this one.
#include <string_view>

namespace {
constexpr char kBytes[@Size@ + 1] = {
    @Bytes@'\0'};
}  // namespace

extern const std::string_view @SYMBOL@;
constinit const std::string_view @SYMBOL@(kBytes, @Size@);
]==] Source @ONLY)
file(WRITE ${OUTPUT} "${Source}")
