# Writes a C++ source that holds files as byte arrays, read by a function
#   const zolkavra::detail::EmbeddedFile* FUNCTION(std::size_t& count)
# Run as: cmake -DOUT=<file.cpp> -DFUNCTION=<name> -DFILES=<a;b;...> -P EmbedFiles.cmake
# Bytes rather than a raw string literal, so no content can end the literal early.
if(NOT OUT OR NOT FUNCTION OR NOT FILES)
  message(FATAL_ERROR "EmbedFiles: OUT, FUNCTION and FILES are required")
endif()

set(body "")
set(table "")
set(i 0)
foreach(f IN LISTS FILES)
  file(READ "${f}" hex HEX)
  file(SIZE "${f}" size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Lines of 16 bytes, so the generated file stays readable (CMake's regex has no {n}).
  set(line "")
  foreach(k RANGE 15)
    string(APPEND line "0x[0-9a-f][0-9a-f],")
  endforeach()
  string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
  get_filename_component(name "${f}" NAME)
  string(APPEND body "const unsigned char file${i}[] = {\n    ${bytes}0x00};\n")
  string(APPEND table "    {\"${name}\", file${i}, ${size}},\n")
  math(EXPR i "${i} + 1")
endforeach()

set(text "// Generated at build time by cmake/EmbedFiles.cmake; edit the source files instead.\n")
string(APPEND text "#include <cstddef>\n\nnamespace zolkavra::detail {\n\n")
string(APPEND text "struct EmbeddedFile {\n    const char* name;\n    const unsigned char* data;\n    std::size_t size;\n};\n\n")
string(APPEND text "namespace {\n${body}\nconst EmbeddedFile files[] = {\n${table}};\n}  // namespace\n\n")
string(APPEND text "const EmbeddedFile* ${FUNCTION}(std::size_t& count) {\n    count = ${i};\n    return files;\n}\n\n")
string(APPEND text "}  // namespace zolkavra::detail\n")

file(WRITE "${OUT}" "${text}")
