# ISA-L: the gzip inflater. Its own makefile, with nasm for the assembly.
name="ISA-L"
source_package=libisal
licence=LICENSE

build() {
  cp -a "$src/." "$work"
  make -C "$work" -f Makefile.unx -j "$JOBS" arch=mingw AS=nasm CC="$MINGW-gcc-posix" \
    AR="$MINGW-ar" lib
  cp "$work/bin/isa-l.a" "$out/lib/libisal.a"
  mkdir -p "$out/include/isa-l"
  cp "$work"/include/*.h "$out/include/isa-l/"
  if [ -f "$work/isa-l.h" ]; then cp "$work/isa-l.h" "$out/include/"; fi
}
