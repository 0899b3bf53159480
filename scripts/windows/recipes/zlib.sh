# zlib: the inflate of the tests' oracle decoder, which must not share the console's
# gzip reader (ISA-L). Tests only: nothing of it goes into the zip. Debian's source has no
# Windows makefile: its C files are built as they are.
name="zlib"
source_package=zlib

build() {
  local f objs=()
  for f in adler32 crc32 inffast inflate inftrees zutil; do
    "$MINGW-gcc-posix" -O2 -c "$src/$f.c" -o "$work/$f.o"
    objs+=("$work/$f.o")
  done
  "$MINGW-ar" rcs "$out/lib/libz.a" "${objs[@]}"
  cp "$src/zlib.h" "$src/zconf.h" "$out/include/"
}
