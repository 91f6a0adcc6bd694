// The ARJ reader against the peers, in one run: `arj a -m1` (and -m4) packs
// the deflate benchmark's data (C++ headers from /usr/include/c++, the cmake
// binary, and the two together); each archive is then extracted into a
// fresh folder by TUnARJ and by every peer that reads it here (arj itself,
// 7z, unar), each a process of its own started once per run; best of the
// runs; MB/s of unpacked bytes (10^6) and the ratio peer time / our time
// (above 1: we are faster). Every extraction is compared with the input.
//
//   arj_bench [runs] [text-MB]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_peers.h"
#include "engine/readers/unarj.h"

using namespace bench;
using namespace bramble;
namespace fs = std::filesystem;

namespace {

struct Peer {
    const char* name;
    const char* probe;
    std::string (*command)(const fs::path& archive, const fs::path& out);
};

}  // namespace

int main(int argc, char** argv) {
    const auto [runs, textMB] = ReadPeerArgs(argc, argv, 16);
    if (!Needs({"arj"}, "arj_bench needs arj")) return 2;
    const Scratch scratch("arj_bench");
    const fs::path& dir = scratch.path;
    const std::vector<Corpus> corpora = Corpora(textMB, true);
    const int64_t total = WriteCorpora(dir, corpora);

    const Peer peers[] = {
        {"arj", "arj", [](const fs::path& a, const fs::path& o) {
             return "arj x -i -y '" + a.string() + "' '" + o.string() + "/'";
         }},
        {"7z", "7z", [](const fs::path& a, const fs::path& o) {
             return "7z x -y '-o" + o.string() + "' '" + a.string() + "'";
         }},
        {"unar", "unar", [](const fs::path& a, const fs::path& o) {
             return "unar -q -f -D -o '" + o.string() + "' '" + a.string() + "'";
         }},
    };

    bool allOk = true;
    for (const char* method : {"1", "4"}) {
        const fs::path archive = dir / (std::string("m") + method + ".arj");
        if (Run("cd '" + dir.string() + "' && arj a -i -y -m" + method + " '" + archive.string() +
                "' text binary both") != 0) {
            std::fprintf(stderr, "arj failed\n");
            return 2;
        }
        std::printf("extract: arj -m%s archive, %lld bytes unpacked, %lld packed; best of %d runs\n", method,
                    static_cast<long long>(total), static_cast<long long>(fs::file_size(archive)), runs);
        const fs::path out = dir / "out";
        double ours = 1e30;
        bool ok = true;
        for (int i = 0; i < runs; ++i) {
            fs::remove_all(out);
            fs::create_directories(out);
            const auto t0 = Clock::now();
            if (OurRun<TUnARJ>(archive, out) != 3) ok = false;
            ours = std::min(ours, Seconds(t0));
            ok = ok && Same(out, corpora);
        }
        std::printf("  %-7s %8.1f MB/s%s\n", "TUnARJ", double(total) / 1e6 / ours, ok ? "" : "  EXTRACTION FAILED");
        allOk = allOk && ok;
        double fastest = 1e30;
        for (const Peer& p : peers) {
            if (Run(std::string("command -v ") + p.probe) != 0) continue;
            double best = 1e30;
            bool peerOk = true;
            for (int i = 0; i < runs; ++i) {
                fs::remove_all(out);
                fs::create_directories(out);
                const auto t0 = Clock::now();
                const int rc = Run(p.command(archive, out));
                best = std::min(best, Seconds(t0));
                peerOk = peerOk && rc == 0 && Same(out, corpora);
            }
            // A peer that cannot read the method is shown, not counted.
            if (peerOk) fastest = std::min(fastest, best);
            std::printf("  %-7s %8.1f MB/s   ratio %.2fx%s\n", p.name, double(total) / 1e6 / best, best / ours,
                        peerOk ? "" : "  (did not extract it)");
        }
        if (fastest < 1e30)
            std::printf("  against the fastest peer: %.2fx\n", fastest / ours);
    }
    return allOk ? 0 : 1;
}
