// Conversion of a large generated comment file (100 000 comments, ~12 MB).
#include <benchmark/benchmark.h>

#include "danmaku/danmaku_converter.h"
#include "tools/danmaku_generator.h"

namespace {

// The XML is generated once, before the loop, so only the conversion is timed; range(0) is the
// comment count from Arg.
void BM_DanmakuToAss(benchmark::State& state) {
  pelmora::DanmakuGeneratorOptions options;
  options.count = static_cast<int>(state.range(0));
  const std::string xml = pelmora::generate_danmaku_xml(options);
  const pelmora::DanmakuSettings settings;
  std::size_t out_bytes = 0;
  for (auto _ : state) {
    const std::string ass = pelmora::danmaku_to_ass(xml, "1", "BV1bench", settings);
    // The size from the last iteration feeds the ass_bytes counter.
    out_bytes = ass.size();
    benchmark::DoNotOptimize(ass.data());
  }
  // Throughput counts the input XML once per iteration.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
  state.counters["xml_bytes"] = static_cast<double>(xml.size());
  state.counters["ass_bytes"] = static_cast<double>(out_bytes);
}
BENCHMARK(BM_DanmakuToAss)->Arg(3000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_GenerateDanmakuXml(benchmark::State& state) {
  for (auto _ : state) {
    // Default generator options; the whole generation is what is timed.
    benchmark::DoNotOptimize(pelmora::generate_danmaku_xml({}).size());
  }
}
BENCHMARK(BM_GenerateDanmakuXml)->Unit(benchmark::kMillisecond);

}  // namespace
