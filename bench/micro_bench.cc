// Micro-benchmarks of the engine's inner loops (Google Benchmark).
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "build_config.h"
#include "engine/engine.h"
#include "client/environment.h"
#include "engine/version.h"
#include "engine/walk.h"
#include "test_support/package_graph.h"

using namespace lodex::impl;

namespace {

// An engine as a fresh run has it, its output kept in memory.
struct BenchEngine {
  BenchEngine() : engine(output, system_dirs, system_io()) { engine.lodex_lx_path = LODEX_DEFAULT_LX_PATH; }
  Output output;
  SystemDirs system_dirs = system_dirs_from({});
  Engine engine;
};

void BM_CompareVersions(benchmark::State& state) {
  const std::string a = "2.74.6-2+deb12u1", b = "2.74.10";
  for (auto _ : state) benchmark::DoNotOptimize(compare_versions(a.c_str(), b.c_str()));
}
BENCHMARK(BM_CompareVersions);

void BM_CompareLongVersions(benchmark::State& state) {
  const std::string a(10000, '9'), b = std::string(9999, '9') + "8";
  for (auto _ : state) benchmark::DoNotOptimize(compare_versions(a.c_str(), b.c_str()));
}
BENCHMARK(BM_CompareLongVersions);

// Layers of two packages, each requiring both of the next layer.
struct Lattice {
  explicit Lattice(int layers) {
    for (int i = 0; i < layers * 2; ++i) packages.push_back(graph.add("p" + std::to_string(i)));
    for (int i = 0; i + 2 < layers * 2; ++i) {
      const int next = (i / 2 + 1) * 2;
      graph.set_requirements(packages[i], {packages[next], packages[next + 1]});
    }
  }
  PackageGraph graph;
  std::vector<Package*> packages;
};

void BM_RequirementClosure(benchmark::State& state) {
  Lattice lattice(static_cast<int>(state.range(0)));
  BenchEngine bench;
  const std::vector<Package*> top = {lattice.packages[0]};
  for (auto _ : state) benchmark::DoNotOptimize(requirement_closure(bench.engine, top, false));
}
BENCHMARK(BM_RequirementClosure)->Arg(8)->Arg(16)->Arg(60)->Arg(1000);

// The literal walk visits every path: it doubles with every layer.
void BM_LiteralWalk(benchmark::State& state) {
  Lattice lattice(static_cast<int>(state.range(0)));
  BenchEngine bench;
  for (auto _ : state) {
    std::deque<Package*> list;
    recursive_fill_list(bench.engine, lattice.packages[0], false, list);
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_LiteralWalk)->Arg(8)->Arg(12)->Arg(16);

}  // namespace

BENCHMARK_MAIN();
