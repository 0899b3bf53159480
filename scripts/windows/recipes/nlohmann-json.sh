# nlohmann JSON is header-only: Debian's headers and CMake files serve as they are.
name="nlohmann JSON"
binary_package=nlohmann-json3-dev
source_dir=/usr/include/nlohmann

build() {
  cp -r "$src" "$out/include/"
  mkdir -p "$out/share/cmake"
  cp -r /usr/share/cmake/nlohmann_json "$out/share/cmake/"
}
