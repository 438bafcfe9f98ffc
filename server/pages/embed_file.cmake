# cmake -DIN=FILE -DOUT=SOURCE -DNAME=IDENTIFIER -P embed_file.cmake
# Writes a C++ source holding the bytes of FILE as `velmora::server::NAME` (a std::string_view).
file(READ "${IN}" bytes HEX)
string(LENGTH "${bytes}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "embed_file: ${IN} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," chars "${bytes}")
string(REGEX REPLACE "(([^,]*,){24})" "\\1\n    " chars "${chars}")
file(WRITE "${OUT}.part"
  "// Generated from ${IN} by embed_file.cmake; do not edit.\n"
  "#include <string_view>\n\n"
  "namespace velmora::server {\n"
  "namespace {\n"
  "constexpr char kBytes[] = {\n    ${chars}};\n"
  "}  // namespace\n"
  "extern const std::string_view ${NAME};\n"
  "const std::string_view ${NAME}{kBytes, sizeof kBytes};\n"
  "}  // namespace velmora::server\n")
file(RENAME "${OUT}.part" "${OUT}")
