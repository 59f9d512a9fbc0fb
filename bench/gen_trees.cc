// Writes the benchmark package trees, deterministically from a seed.
//
//   gen_trees OUTDIR [SEED]
//
// Each tree is a directory of its own under OUTDIR (small has two):
//   lattice          60 layers of 2 packages, each requiring both of the next
//   lattice_private  the same with Requires.private
//   dense            300 packages, each requiring 5 to 40 earlier ones exactly
//   chain            100,000 packages, each requiring the next
//   wide             10,000 packages, and a hub requiring 2,000 of them
//   deep_missing     20,000 packages, each requiring the next; the last is missing
//   deep_conflict    20,000 packages, each requiring the next; the first
//                    conflicts with the last
//   many             10,000 packages of one prefix (one library directory),
//                    requiring nothing, to be asked for 2,000 at once
//   small            about 10 packages in two directories, like examples/
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

void make_dir(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
  mkdir(path.c_str(), 0755);
}

struct PackageSpec {
  std::string name;
  std::string version = "1.0";
  std::string requires_line;
  std::string requires_private_line;
  std::string libs_private;
  std::string extra;
};

void write_package(const std::string& dir, const PackageSpec& p) {
  std::ofstream out(dir + "/" + p.name + ".lx");
  out << "prefix=/opt/" << p.name << "\n"
      << "libdir=${prefix}/lib\n"
      << "includedir=${prefix}/include\n\n"
      << "Name: " << p.name << "\n"
      << "Description: The " << p.name << " library, generated for benchmarks\n"
      << "Version: " << p.version << "\n";
  if (!p.requires_line.empty()) out << "Requires: " << p.requires_line << "\n";
  if (!p.requires_private_line.empty()) out << "Requires.private: " << p.requires_private_line << "\n";
  out << "Libs: -L${libdir} -l" << p.name << "\n";
  if (!p.libs_private.empty()) out << "Libs.private: " << p.libs_private << "\n";
  out << "Cflags: -I${includedir}/" << p.name << " -DHAVE_" << p.name << "=1\n" << p.extra;
}

void lattice(const std::string& dir, bool use_private) {
  make_dir(dir);
  const int layers = 60;
  for (int layer = 0; layer < layers; ++layer) {
    for (const char* side : {"a", "b"}) {
      PackageSpec p;
      p.name = "l" + std::to_string(layer) + side;
      if (layer + 1 < layers) {
        const std::string next = "l" + std::to_string(layer + 1);
        (use_private ? p.requires_private_line : p.requires_line) = next + "a, " + next + "b";
      }
      write_package(dir, p);
    }
  }
}

void dense(const std::string& dir, std::mt19937& random) {
  make_dir(dir);
  const int count = 300;
  std::vector<std::string> versions;
  for (int i = 0; i < count; ++i)
    versions.push_back(std::to_string(1 + i % 7) + "." + std::to_string(i % 13) + "." +
                       std::to_string(i));
  for (int i = 0; i < count; ++i) {
    PackageSpec p;
    p.name = "d" + std::to_string(i);
    p.version = versions[i];
    if (i > 0) {
      const int wanted = std::uniform_int_distribution<int>(5, 40)(random);
      for (int k = 0; k < wanted; ++k) {
        const int j = std::uniform_int_distribution<int>(0, i - 1)(random);
        if (!p.requires_line.empty()) p.requires_line += ", ";
        p.requires_line += "d" + std::to_string(j) + " = " + versions[j];
      }
    }
    p.libs_private = "-lm -pthread";
    write_package(dir, p);
  }
}

void chain(const std::string& dir) {
  make_dir(dir);
  const int count = 100000;
  for (int i = 0; i < count; ++i) {
    PackageSpec p;
    p.name = "c" + std::to_string(i);
    if (i + 1 < count) p.requires_line = "c" + std::to_string(i + 1) + " >= 1.0";
    write_package(dir, p);
  }
}

// A chain of count packages k0, k1, ... whose question fails at its bottom:
// with missing, the last package required is not there; else the first
// package conflicts with the last.
void failing_chain(const std::string& dir, const char* prefix, bool missing) {
  make_dir(dir);
  const int count = 20000;
  for (int i = 0; i < count; ++i) {
    PackageSpec p;
    p.name = prefix + std::to_string(i);
    if (i + 1 < count) p.requires_line = prefix + std::to_string(i + 1) + " >= 1.0";
    if (missing && i + 1 == count) p.requires_line = prefix + std::string("missing >= 1.0");
    if (!missing && i == 0) p.extra = "Conflicts: " + (prefix + std::to_string(count - 1)) + " >= 1.0\n";
    write_package(dir, p);
  }
}

void wide(const std::string& dir, std::mt19937& random) {
  make_dir(dir);
  const int count = 10000;
  for (int i = 0; i < count; ++i) {
    PackageSpec p;
    p.name = "w" + std::to_string(i);
    write_package(dir, p);
  }
  std::vector<int> all(count);
  for (int i = 0; i < count; ++i) all[i] = i;
  std::shuffle(all.begin(), all.end(), random);
  PackageSpec hub;
  hub.name = "hub";
  for (int k = 0; k < 2000; ++k) {
    if (k) hub.requires_line += ", ";
    hub.requires_line += "w" + std::to_string(all[k]);
  }
  write_package(dir, hub);
}

void many(const std::string& dir) {
  make_dir(dir);
  for (int i = 0; i < 10000; ++i) {
    const std::string name = "n" + std::to_string(i);
    std::ofstream out(dir + "/" + name + ".lx");
    out << "prefix=/opt/many\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\n\n"
        << "Name: " << name << "\nDescription: The " << name << " library, generated for benchmarks\n"
        << "Version: 1." << i % 17 << "\nLibs: -L${libdir} -l" << name << "\n"
        << "Cflags: -I${includedir}/" << name << "\n";
  }
}

void small(const std::string& lib, const std::string& share) {
  make_dir(lib);
  make_dir(share);
  write_package(share, {"zlib", "1.2.13", "", "", "", ""});
  write_package(share, {"libjpeg", "9e", "", "", "", ""});
  write_package(share, {"xproto", "7.0.33", "", "", "", ""});
  write_package(lib, {"libpng", "1.6.39", "zlib >= 1.2.3", "", "-lm", ""});
  write_package(lib, {"libtiff", "4.5.0", "zlib, libjpeg >= 8", "", "-lm", ""});
  write_package(lib, {"libimage", "2.3.0", "libpng >= 1.6, xproto", "libjpeg >= 8, libtiff",
                      "-pthread", "Conflicts: libpng < 1.5\n"});
  write_package(lib, {"libfont", "2.13", "zlib", "libpng", "", ""});
  write_package(lib, {"libwidget", "0.9.1", "libimage >= 2, libfont", "", "", ""});
  write_package(lib, {"libwidget-extra", "0.9.1", "libwidget = 0.9.1", "", "", ""});
  write_package(lib, {"app-support", "1.0", "libwidget-extra, libwidget", "zlib", "", ""});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s OUTDIR [SEED]\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  std::mt19937 random(argc > 2 ? static_cast<unsigned>(strtoul(argv[2], nullptr, 10)) : 1);
  lattice(out + "/lattice", false);
  lattice(out + "/lattice_private", true);
  dense(out + "/dense", random);
  chain(out + "/chain");
  wide(out + "/wide", random);
  failing_chain(out + "/deep_missing", "m", true);
  failing_chain(out + "/deep_conflict", "k", false);
  many(out + "/many");
  small(out + "/small/lib", out + "/small/share");
  return 0;
}
