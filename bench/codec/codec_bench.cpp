// The cartridge decoder's stages side by side with the reference work they are measured
// against: memcpy of the text, ISA-L inflate, OpenSSL's MD5. At the end a table gives
// the ratios that the speed goals are stated in.
#include <benchmark/benchmark.h>
#include <isa-l/igzip_lib.h>
#include <openssl/evp.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "fasta_text_pass.h"
#include "fixtures.h"
#include "streaming_decoder.h"

namespace {

using quilm::Bytes;
using quilm::ByteView;
using quilm::bench::CartridgeFixture;

// Each size is built once, on first request, from mib << 20 bytes (4 gives 4,194,304), and kept
// for the whole program, so reading libraries and encoding stay outside every timed loop;
// references stay valid because std::map never moves its nodes on insert.
const CartridgeFixture& fixture(std::size_t mib) {
  static std::map<std::size_t, CartridgeFixture> cache;
  auto it = cache.find(mib);
  if (it == cache.end()) it = cache.emplace(mib, quilm::bench::make_fixture(mib << 20)).first;
  return it->second;
}

// One gzip member inflated into a buffer that already has room for all of it.
std::size_t isal_gunzip(ByteView gz, Bytes& out) {
  // A fresh state, reset by isal_inflate_init, makes every call start a new member.
  auto state = std::make_unique<inflate_state>();
  isal_inflate_init(state.get());
  // ISAL_GZIP makes ISA-L read the gzip header and check the trailer rather than expect a raw
  // deflate stream.
  state->crc_flag = ISAL_GZIP;
  state->next_in = const_cast<std::uint8_t*>(gz.data());
  state->avail_in = static_cast<std::uint32_t>(gz.size());
  state->next_out = out.data();
  state->avail_out = static_cast<std::uint32_t>(out.size());
  // An error, or output room running out before the final block, returns 0; callers compare the
  // result with the text's size, so 0 counts as a failure.
  if (isal_inflate(state.get()) != ISAL_DECOMP_OK || state->block_state != ISAL_BLOCK_FINISH) return 0;
  return out.size() - state->avail_out;
}

// The copy buffer is allocated once, so after the first iteration its pages are already mapped and
// only the copy itself is timed.
void memcpy_text(benchmark::State& state, std::size_t mib) {
  const Bytes& text = fixture(mib).text;
  Bytes copy(text.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The same copy into a buffer allocated for each run: what fresh pages cost on this
// machine, which every stage that allocates its output pays as well.
void memcpy_text_fresh(benchmark::State& state, std::size_t mib) {
  const Bytes& text = fixture(mib).text;
  for (auto _ : state) {
    // Plain new[] does not zero-fill, so the first touch of each page happens inside the timed
    // memcpy.
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[text.size()]);
    std::memcpy(copy.get(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void inflate_alone(benchmark::State& state, std::size_t mib) {
  const CartridgeFixture& f = fixture(mib);
  // One byte past the text: a complete inflate leaves avail_out at 1, and isal_gunzip returns
  // exactly text.size().
  Bytes out(f.text.size() + 1);
  for (auto _ : state) {
    // A failed run is marked as errored, and GoalReporter leaves errored runs out of its ratios.
    if (isal_gunzip(f.gz, out) != f.text.size()) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}

// ISA-L alone, the way the decoder uses it: the text goes through a reused 1 MiB window
// and is dropped.
void inflate_window(benchmark::State& state, std::size_t mib) {
  const CartridgeFixture& f = fixture(mib);
  // Allocated once outside the loop; each pass below rewinds next_out to its start, overwriting
  // what the last pass wrote.
  Bytes window(1 << 20);
  auto inflater = std::make_unique<inflate_state>();
  for (auto _ : state) {
    isal_inflate_init(inflater.get());
    inflater->crc_flag = ISAL_GZIP;
    inflater->next_in = const_cast<std::uint8_t*>(f.gz.data());
    inflater->avail_in = static_cast<std::uint32_t>(f.gz.size());
    std::size_t total = 0;
    // A failed inflate breaks out with `total` short, so the size check after the loop reports it.
    while (inflater->block_state != ISAL_BLOCK_FINISH) {
      inflater->next_out = window.data();
      inflater->avail_out = static_cast<std::uint32_t>(window.size());
      if (isal_inflate(inflater.get()) != ISAL_DECOMP_OK) break;
      total += window.size() - inflater->avail_out;
      benchmark::DoNotOptimize(window.data());
    }
    if (total != f.text.size()) state.SkipWithError("inflate failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}

// One read pass over the plain text (memchr for a byte it does not hold).
void read_pass(benchmark::State& state, std::size_t mib) {
  const Bytes& text = fixture(mib).text;
  for (auto _ : state) {
    // Keeping the result forces the scan, which has to read all of the text since the byte is
    // never found.
    benchmark::DoNotOptimize(std::memchr(text.data(), 0, text.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Bandwidth is counted over the ROM, the same bytes md5_openssl hashes, so the two rates compare
// directly.
void md5_codec(benchmark::State& state, std::size_t mib) {
  const Bytes& rom = fixture(mib).rom;
  for (auto _ : state) benchmark::DoNotOptimize(quilm::md5_digest(rom));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rom.size()));
}

void md5_openssl(benchmark::State& state, std::size_t mib) {
  const Bytes& rom = fixture(mib).rom;
  unsigned char digest[16];
  unsigned int size = 0;
  for (auto _ : state) {
    // OpenSSL's one-shot digest with the default implementation (no engine).
    EVP_Digest(rom.data(), rom.size(), digest, &size, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rom.size()));
}

void text_pass(benchmark::State& state, std::size_t mib) {
  const Bytes& text = fixture(mib).text;
  for (auto _ : state) {
    auto records = quilm::read_dna_records(text);
    if (!records.ok()) state.SkipWithError(records.error().message().c_str());
    benchmark::DoNotOptimize(records);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The text pass without the AVX2 stretch, as on a processor without AVX2.
void text_pass_scalar(benchmark::State& state, std::size_t mib) {
  const Bytes& text = fixture(mib).text;
  for (auto _ : state) {
    auto records = quilm::fasta::read_dna_records_scalar(text);
    if (!records.ok()) state.SkipWithError(records.error().message().c_str());
    benchmark::DoNotOptimize(records);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// `gz` picks the gzip or the plain file; both report bytes over the plain text's size, so their
// rates are over the same decoded text.
void decode(benchmark::State& state, std::size_t mib, bool gz) {
  const CartridgeFixture& f = fixture(mib);
  const Bytes& file = gz ? f.gz : f.text;
  for (auto _ : state) {
    auto rom = quilm::decode_cartridge(file);
    if (!rom.ok() || rom.value().size() != f.rom.size()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(rom);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}

// The gzip decode with inflating and reading on one thread (the MD5 on a second): what the
// ring between two threads is measured against.
void decode_gzip_one_thread(benchmark::State& state, std::size_t mib) {
  const CartridgeFixture& f = fixture(mib);
  for (auto _ : state) {
    // Window of 256 << 10 = 262,144 bytes.
    auto rom = quilm::streaming::decode_cartridge(f.gz, std::size_t{256} << 10, 0);
    if (!rom.ok() || rom.value().size() != f.rom.size()) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(rom);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}

// Prints the usual table, then the goal ratios from the medians (or single runs).
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  // Colors only when stdout is a terminal.
  GoalReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

  // The table prints first; then errored runs and every aggregate but the median are dropped, and
  // each kept run overwrites the entry of the same name, so the last one reported wins. Times are
  // in milliseconds, the unit every benchmark here is registered with.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      ms_[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
  }

  // Runs after all benchmarks, when every time is known; a ratio whose inputs are missing prints
  // nothing.
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nGoals (times in ms per run):\n");
    for (std::size_t mib : {4, 16, 32}) {
      std::string p = std::to_string(mib) + "MiB/";
      // Over the same bytes, time of a over time of b equals b's bandwidth over a's: memcpy at 2
      // ms and the text pass at 3 ms give 0.67.
      ratio(p + "text pass / memcpy bandwidth (goal >= 0.6)", p + "memcpy_text", p + "text_pass", "", true);
      ratio(p + "MD5 / OpenSSL MD5 bandwidth (goal >= 0.9)", p + "md5_openssl", p + "md5_codec", "", true);
      // Time ratio: decode at 30 ms over inflate 20 ms plus MD5 5 ms gives 1.20.
      ratio(p + "gzip decode / (inflate + MD5) time (goal <= 1.6)", p + "decode_gzip", p + "inflate_alone",
            p + "md5_codec", false);
      ratio(p + "gzip decode / inflate into a window (goal <= 1.15)", p + "decode_gzip", p + "inflate_window", "",
            false);
      ratio(p + "  the same, inflating and reading on one thread", p + "decode_gzip_one_thread", p + "inflate_window",
            "", false);
      ratio(p + "plain decode / (read pass + MD5) time (goal <= 1.15)", p + "decode_plain", p + "read_pass",
            p + "md5_codec", false);
    }
  }

 private:
  // Bandwidth ratio of b over a (same bytes), or time ratio a / (b + c).
  void ratio(const std::string& what, const std::string& a, const std::string& b, const std::string& c,
             bool bandwidth) {
    // A name missing from ms_ (filtered out by flags, or errored) skips the line instead of
    // reading a zero that operator[] would insert.
    if (!ms_.count(a) || !ms_.count(b) || (!c.empty() && !ms_.count(c))) return;
    double value = bandwidth ? ms_[a] / ms_[b] : ms_[a] / (ms_[b] + (c.empty() ? 0.0 : ms_[c]));
    std::printf("  %-58s %6.2f\n", what.c_str(), value);
  }

  // Keyed by full benchmark name, such as "4MiB/memcpy_text".
  std::map<std::string, double> ms_;
};

}  // namespace

// Benchmarks are registered before Initialize so the filter flags apply to them; each lambda
// captures its size by value.
int main(int argc, char** argv) {
  for (std::size_t mib : {4, 16, 32}) {
    std::string p = std::to_string(mib) + "MiB/";
    auto add = [&](const std::string& name, auto fn) {
      // Real time, so work waited on from another thread counts in the decode figures.
      benchmark::RegisterBenchmark((p + name).c_str(), fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    add("memcpy_text", [mib](benchmark::State& s) { memcpy_text(s, mib); });
    add("memcpy_text_fresh", [mib](benchmark::State& s) { memcpy_text_fresh(s, mib); });
    add("inflate_alone", [mib](benchmark::State& s) { inflate_alone(s, mib); });
    add("inflate_window", [mib](benchmark::State& s) { inflate_window(s, mib); });
    add("read_pass", [mib](benchmark::State& s) { read_pass(s, mib); });
    add("md5_codec", [mib](benchmark::State& s) { md5_codec(s, mib); });
    add("md5_openssl", [mib](benchmark::State& s) { md5_openssl(s, mib); });
    add("text_pass", [mib](benchmark::State& s) { text_pass(s, mib); });
    add("text_pass_scalar", [mib](benchmark::State& s) { text_pass_scalar(s, mib); });
    add("decode_plain", [mib](benchmark::State& s) { decode(s, mib, false); });
    add("decode_gzip", [mib](benchmark::State& s) { decode(s, mib, true); });
    add("decode_gzip_one_thread", [mib](benchmark::State& s) { decode_gzip_one_thread(s, mib); });
  }
  benchmark::Initialize(&argc, argv);
  // Any flag the library does not know ends the program with status 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
