# GoogleTest and GoogleMock for the unit tests that run under Wine, from the source that
# Debian's binary package ships.
name="GoogleTest"
binary_package=googletest
source_dir=/usr/src/googletest

build() {
  cmake -S "$src" -B "$work" "${cmake_cross[@]}" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  cmake --build "$work" -j "$JOBS"
  cmake --install "$work"
}
