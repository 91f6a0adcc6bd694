// The ARC reader against the peers, in one run: a crunched archive that
// Debian's arc makes here of several megabytes (C++ headers from
// /usr/include/c++ and the cmake binary, as the other benchmarks use),
// extracted by TUnARC, by `nomarch` and by `unar` (each a process of its
// own, started once per run), every one into a fresh folder; best of the
// runs; MB/s of unpacked bytes (10^6) and the ratio of each peer's time to
// ours (above 1: we are faster). The output of each is compared with the
// input files.
//
//   arc_bench [runs] [text-MB]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_peers.h"
#include "engine/formats/arc.h"
#include "engine/readers/unarc.h"

using namespace bench;
using namespace bramble;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const auto [runs, textMB] = ReadPeerArgs(argc, argv, 8);
    if (!Needs({"arc", "nomarch", "unar"}, "arc_bench needs arc, nomarch and unar")) return 2;
    const Scratch scratch("arc_bench");
    const fs::path& dir = scratch.path;
    fs::create_directories(dir / "src");
    const std::vector<Corpus> corpora = Corpora(textMB, false);
    const int64_t total = WriteCorpora(dir / "src", corpora);
    const fs::path archive = dir / "made.arc";
    if (Run("cd '" + (dir / "src").string() + "' && arc a '" + archive.string() + "' text binary") != 0) {
        std::fprintf(stderr, "arc failed\n");
        return 2;
    }
    // What arc chose for each file.
    std::string methods;
    {
        const Bytes b = ReadFile(archive);
        arc::THeader h;
        for (int64_t at = 0; arc::ParseHeader(b.data() + at, b.size() - size_t(at), at, h) == arc::TParse::Ok;
             at = h.Next())
            methods += h.Name + ":" + std::to_string(h.Method) + " ";
    }

    std::string failed;
    int peerFailures = 0;
    double ours = 1e30, nomarch = 1e30, unar = 1e30;
    for (int i = 0; i < runs; ++i) {
        const fs::path o = dir / ("ours" + std::to_string(i)), n = dir / ("nomarch" + std::to_string(i)),
                       u = dir / ("unar" + std::to_string(i));
        fs::create_directories(n);
        auto t0 = Clock::now();
        if (OurRun<TUnARC>(archive, o) != int(corpora.size())) failed += "TUnARC ";
        ours = std::min(ours, Seconds(t0));
        if (!Same(o, corpora, true)) failed += "TUnARC-output ";
        // A peer run that fails (this machine's unar now and then crashes
        // on large archives) is counted, not timed.
        t0 = Clock::now();
        if (Run("cd '" + n.string() + "' && nomarch '" + archive.string() + "'") == 0 && Same(n, corpora, true))
            nomarch = std::min(nomarch, Seconds(t0));
        else
            ++peerFailures;
        // unar is tried up to three times for a run that counts.
        for (int attempt = 0; attempt < 3; ++attempt) {
            fs::remove_all(u);
            t0 = Clock::now();
            if (Run("unar -q -D -o '" + u.string() + "' '" + archive.string() + "'") == 0 && Same(u, corpora, true)) {
                unar = std::min(unar, Seconds(t0));
                break;
            }
            ++peerFailures;
        }
        for (const fs::path& p : {o, n, u}) fs::remove_all(p);
    }
    const double mb = double(total) / 1e6;
    std::printf("extract: arc archive (%s), %lld bytes unpacked, %lld packed; best of %d runs\n", methods.c_str(),
                static_cast<long long>(total), static_cast<long long>(fs::file_size(archive)), runs);
    auto peer = [&](const char* name, double t) {
        if (t >= 1e29)
            std::printf("   %s: every run failed", name);
        else
            std::printf("   %s %8.1f MB/s (ratio %.2fx)", name, mb / t, t / ours);
    };
    std::printf("  TUnARC %8.1f MB/s", mb / ours);
    peer("nomarch", nomarch);
    peer("unar", unar);
    std::printf("%s\n", failed.empty() ? "" : ("  FAILED: " + failed).c_str());
    if (peerFailures) std::printf("  (%d peer runs failed and were not timed)\n", peerFailures);
    return failed.empty() ? 0 : 1;
}
