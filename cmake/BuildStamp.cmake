# Writes the build stamp of the program: a source that registers the time it is made (the
# program is linked right after) as the program's build time. Run by the build (cmake -P) with
# OUT set to the file to write, only when something the program is linked from changed.
string(TIMESTAMP _stamp "%Y%m%d.%H%M%S")
file(WRITE "${OUT}.tmp"
  "// Made by the build (cmake/BuildStamp.cmake): the time the program was built.\n"
  "#include \"buildstamp.h\"\n"
  "[[maybe_unused]] static const bool registered = (ox::SetBuildStamp(\"${_stamp}\"), true);\n")
file(RENAME "${OUT}.tmp" "${OUT}")
