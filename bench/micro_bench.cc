// Micro-benchmarks of the engine's inner loops (Google Benchmark).
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "pkg/pkg.h"

namespace {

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
    for (int i = 0; i < layers * 2; ++i) {
      packages.push_back(std::make_unique<Package>());
      packages.back()->key = "p" + std::to_string(i);
    }
    for (int i = 0; i + 2 < layers * 2; ++i) {
      Package* p = packages[i].get();
      const int next = (i / 2 + 1) * 2;
      p->requires_pkgs = {packages[next].get(), packages[next + 1].get()};
      p->requires_private_pkgs = p->requires_pkgs;
    }
  }
  std::vector<std::unique_ptr<Package>> packages;
};

void BM_RequirementClosure(benchmark::State& state) {
  Lattice lattice(static_cast<int>(state.range(0)));
  const std::vector<Package*> top = {lattice.packages[0].get()};
  for (auto _ : state) benchmark::DoNotOptimize(requirement_closure(top, false));
}
BENCHMARK(BM_RequirementClosure)->Arg(8)->Arg(16)->Arg(60)->Arg(1000);

// The literal walk visits every path: it doubles with every layer.
void BM_LiteralWalk(benchmark::State& state) {
  Lattice lattice(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::deque<Package*> list;
    recursive_fill_list(lattice.packages[0].get(), false, list);
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_LiteralWalk)->Arg(8)->Arg(12)->Arg(16);

}  // namespace

BENCHMARK_MAIN();
