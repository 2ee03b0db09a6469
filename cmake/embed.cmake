# Writes OUTPUT, a C++ source whose function NAME() (declared in HEADER) gives the bytes of the
# file INPUT as they are. Run by the build (cmake -P) whenever INPUT changes.
file(READ "${INPUT}" bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "// The bytes of ${input_name}, made by the build from that file.\n"
  "#include \"${HEADER}\"\n\n"
  "namespace {\n\nconst unsigned char bytes[] = {\n${bytes}};\n\n}  // namespace\n\n"
  "std::string_view ${NAME}() { return {reinterpret_cast<const char *>(bytes), sizeof bytes}; }\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
