# embed_files.cmake: writes a C++ source that holds files of the source
# tree as string views, so a program carries its assets inside it.
#   cmake -DOUTPUT=assets.cpp -DHEADER=name.h -DFILES="var1=path1;var2=path2" -P embed_files.cmake
# Each file becomes `extern const std::string_view var` (declared in
# HEADER), its bytes written as hexadecimal escapes, so any content is safe.
string(REPLACE "," ";" files "${FILES}")
set(out "// Generated from the files below by cmake/embed_files.cmake; do not edit.\n")
string(APPEND out "#include \"${HEADER}\"\n\n")
foreach(pair ${files})
  string(REGEX REPLACE "=.*" "" var "${pair}")
  string(REGEX REPLACE "^[^=]*=" "" path "${pair}")
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" n)
  math(EXPR bytes "${n} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  # Lines of 64 bytes, so the compiler is not given one huge line.
  string(REGEX REPLACE "((\\\\x[0-9a-f][0-9a-f]){64})" "\\1\"\n\"" escaped "${escaped}")
  get_filename_component(name "${path}" NAME)
  string(APPEND out "// ${name}\nconst std::string_view ${var}(\n\"${escaped}\", ${bytes});\n\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${out}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
