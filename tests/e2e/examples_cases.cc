// The example tree in examples/, as the README shows it.
#include "case.h"

namespace {

// Runs whole command lines against the packages in examples/ and pins what comes back: the
// listing, compiler and linker flags, requirements, versions, and the choice between an installed
// and an uninstalled package. Each row starts from example() and states only what differs from the
// defaults of Case, which are status 0 and empty standard output and standard error. A row with
// neither out() nor status(), such as version_check, therefore asks for silent success.
CaseGroup examples_cases("examples", [] {
  // libwidget-uninstalled is listed twice because the entry for libwidget is itself replaced by
  // the uninstalled package. Setting LODEX_DISABLE_UNINSTALLED, even to an empty value, turns
  // 0.10.0-dev back into 0.9.1. The space before the newline in the flag texts is part of the
  // output.
  return std::vector<Case>{
      example("list_all", {"--list-all"})
          .out_lines("libwidget-uninstalled libwidget - A small widget toolkit (build tree)\n"
                     "libwidget-uninstalled libwidget - A small widget toolkit (build tree)\n"
                     "xproto                xproto - Protocol headers\n"
                     "libimage              libimage - Image loading and conversion\n"
                     "libpng                libpng - Loads and saves PNG files\n"
                     "zlib                  zlib - zlib compression library\n"
                     "libjpeg               libjpeg - JPEG image codec\n"
                     "greet                 greet - Greets people (the example makefile builds it)\n"),
      example("cflags", {"--cflags", "libimage"})
          .out("-DIMAGE_SHARED -DXPROTO_VERSION=7 -I/opt/image/include/image-2 "
               "-I/opt/png/include/libpng16 -I/opt/jpeg/include "
               "-I@EXAMPLES@/share/lodex/../../include/proto \n"),
      example("libs", {"--libs", "libimage"})
          .out("-L/opt/image/lib -L/opt/png/lib -limage-2 -lpng16 -lz \n"),
      example("static_libs", {"--libs", "--static", "libimage"})
          .out("-L/opt/image/lib -L/opt/png/lib -L/opt/jpeg/lib -limage-2 -pthread -ljpeg "
               "-lpng16 -lm -lz \n"),
      example("system_dirs_dropped", {"--cflags", "--libs", "zlib"}).out("-lz \n"),
      example("requires", {"--print-requires", "--print-requires-private", "libimage"})
          .out("libpng >= 1.6\nxproto\nlibjpeg >= 8\n"),
      example("uninstalled_preferred", {"--modversion", "libwidget"}).out("0.10.0-dev\n"),
      example("uninstalled", {"--uninstalled", "libwidget"}),
      example("installed_only", {"--modversion", "libwidget"})
          .env("LODEX_DISABLE_UNINSTALLED", "")
          .out("0.9.1\n"),
      example("version_check", {"--atleast-version=2", "libimage"}),
      example("version_check_fails", {"--atleast-version=3", "libimage"}).status(1),
  };
});

}  // namespace
