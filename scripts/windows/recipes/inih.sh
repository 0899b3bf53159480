# inih: mGBA's configuration reader, one C file. Debian 12's own source cannot be fetched
# any more; mGBA comes from trixie as well.
name="inih"
source_package=libinih
suite=trixie
licence=LICENSE.txt

build() {
  "$MINGW-gcc-posix" -O2 -c "$src/ini.c" -o "$work/ini.o"
  "$MINGW-ar" rcs "$out/lib/libinih.a" "$work/ini.o"
  cp "$src/ini.h" "$out/include/"
}
