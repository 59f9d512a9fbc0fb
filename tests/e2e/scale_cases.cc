// Large graphs: answers in time linear in packages and requirements, and no
// limit from the call stack.
#include "case.h"

namespace {

// c0 requires c1, which requires c2, ... up to c(count - 1).
void write_chain(const std::string& dir, int count) {
  for (int i = 0; i < count; ++i) {
    // With count 3, c0 requires c1, c1 requires c2 and c2 gets no Requires line; naming a c3 here
    // would leave the chain pointing at a package without a file.
    std::string requires_line =
        i + 1 < count ? "Requires: c" + std::to_string(i + 1) + " >= 1\n" : "";
    write_file(dir + "/c" + std::to_string(i) + ".lx",
               package_file("c" + std::to_string(i), requires_line + "Libs: -lc" + std::to_string(i) + "\n"));
  }
}

// The libraries in the order of the chain, each followed by a space, the last one too: count 2
// gives "-lc0 -lc1 " and a newline.
std::string chain_libs(int count) {
  std::string libs;
  for (int i = 0; i < count; ++i) libs += "-lc" + std::to_string(i) + " ";
  return libs + "\n";
}

// Layers of two packages, each requiring both packages of the next layer:
// the number of paths doubles with every layer.
void write_lattice(const std::string& dir, int layers, const char* keyword) {
  for (int layer = 0; layer < layers; ++layer)
    for (const char* side : {"a", "b"}) {
      const std::string name = "l" + std::to_string(layer) + side;
      std::string extra = "Libs: -l" + name + "\n";
      if (layer + 1 < layers) {
        const std::string next = "l" + std::to_string(layer + 1);
        // The last layer skips this and so ends the graph. keyword chooses the field, so one
        // writer serves public and private requirements.
        extra += std::string(keyword) + ": " + next + "a, " + next + "b\n";
      }
      write_file(dir + "/" + name + ".lx", package_file(name, extra));
    }
}

// Layer 0 gives l0a alone, since the cases ask for l0a and no package requires l0b. Later packages
// appear once each, however many paths reach them: 2 layers give "-ll0a -ll1a -ll1b ", 60 layers
// give 119 flags.
std::string lattice_libs(int layers) {
  std::string libs = "-ll0a ";
  for (int layer = 1; layer < layers; ++layer)
    libs += "-ll" + std::to_string(layer) + "a -ll" + std::to_string(layer) + "b ";
  return libs + "\n";
}

constexpr int kChain = 100000;
// From l0a, 2^59 paths lead to the last layer, so a walk that follows each path instead of each
// package would not finish.
constexpr int kLayers = 60;

CaseGroup scale_cases("scale", [] {
  return std::vector<Case>{
      Case("chain_of_100000_libs")
          .search("@DIR@")
          .generate([](const std::string& dir) { write_chain(dir, kChain); })
          .args({"--libs", "c0"})
          .out(chain_libs(kChain)),
      Case("chain_of_100000_modversion")
          .search("@DIR@")
          .generate([](const std::string& dir) { write_chain(dir, kChain); })
          .args({"--modversion", "c0"})
          .out("1.0\n"),
      Case("lattice_of_60_layers")
          .search("@DIR@")
          .generate([](const std::string& dir) { write_lattice(dir, kLayers, "Requires"); })
          .args({"--libs", "l0a"})
          .out(lattice_libs(kLayers)),
      Case("lattice_of_60_layers_private")
          .search("@DIR@")
          .generate([](const std::string& dir) { write_lattice(dir, kLayers, "Requires.private"); })
          .args({"--static", "--libs", "l0a"})
          .out(lattice_libs(kLayers)),
      Case("lattice_exists_checks_every_conflict_once")
          .search("@DIR@")
          .generate([](const std::string& dir) {
            // top reaches the 119 packages below l0a, itself included. No package called nothing
            // is written, so the conflict matches none of them.
            write_lattice(dir, kLayers, "Requires");
            write_file(dir + "/top.lx", package_file("top", "Requires: l0a\nConflicts: nothing\n"));
          })
          .args({"--exists", "top"}),
  };
});

}  // namespace
