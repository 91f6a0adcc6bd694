// The LHA reader and the -lh5- encoder against the peers, in one run, on the
// deflate benchmark's data (C++ headers from /usr/include/c++, the cmake
// binary, and the two together):
//   decode  one -lh5- archive of the three made by `jlha ao5`, tested by
//           TUnLHA and by `lhasa t` (a process of its own, started once per
//           run); best of the runs; MB/s of unpacked bytes (10^6) and the
//           ratio lhasa time / our time (above 1: we are faster).
//   encode  LzhEncode of each file against what `jlha ao5` packed it to, in
//           bytes and as a difference; our encoder's speed beside it. Each
//           of our streams is decoded again and compared with its input.
//
//   lha_bench [runs] [text-MB]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_peers.h"
#include "engine/codecs/lh5encode.h"
#include "engine/codecs/lzhdecode.h"
#include "engine/core/crc.h"
#include "engine/core/zipcommon.h"
#include "engine/formats/lha.h"
#include "engine/readers/unlha.h"

using namespace bench;
using namespace bramble;
namespace fs = std::filesystem;

namespace {

// The entries of an LHA archive by name.
std::vector<lha::THeader> Entries(const fs::path& archive) {
    const Bytes b = ReadFile(archive);
    std::vector<lha::THeader> out;
    lha::THeader h;
    int64_t at = 0;
    while (lha::ParseHeader(b.data(), b.size(), at, h) == lha::TParse::Ok) {
        out.push_back(h);
        at = h.Next;
    }
    return out;
}

struct Encoded {
    int64_t size = 0;
    double mbps = 0;
    bool ok = true;
};

Encoded OurEncode(const Bytes& in, int runs) {
    Encoded r;
    TMemoryStream packed;
    double best = 1e30;
    uint16_t crc = 0;
    Crc16Block(in.data(), in.size(), crc);
    for (int i = 0; i < runs; ++i) {
        TZipCommon c;
        c.ProgressHook = nullptr;
        c.InputSource = isMemory;
        c.MemoryBlock = in.data();
        c.MemoryLeft = int64_t(in.size());
        c.OutputTarget = otCallerStream;
        c.StreamB = &packed;
        c.Crc = 0;
        packed.Clear();
        bool incompressible = false;
        const auto t0 = Clock::now();
        r.size = LzhEncode(c, nullptr, nullptr, int64_t(in.size()), incompressible);
        best = std::min(best, Seconds(t0));
        if (incompressible || c.Crc != crc || r.size != packed.Size()) r.ok = false;
    }
    r.mbps = double(in.size()) / 1e6 / best;

    TZipCommon d;
    TMemoryStream back;
    d.ProgressHook = nullptr;
    d.InputSource = isMemory;
    d.MemoryBlock = packed.Data().data();
    d.MemoryLeft = packed.Size();
    d.OutputTarget = otCallerStream;
    d.StreamB = &back;
    d.Crc = 0;
    if (!LzhDecode(d, lzh::kLh5, nullptr, nullptr, packed.Size(), int64_t(in.size())) || back.Data() != in)
        r.ok = false;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const auto [runs, textMB] = ReadPeerArgs(argc, argv, 16);
    if (!Needs({"jlha", "lhasa"}, "lha_bench needs jlha (jlha-utils) and lhasa")) return 2;
    const Scratch scratch("lha_bench");
    const fs::path& dir = scratch.path;
    const std::vector<Corpus> corpora = Corpora(textMB, true);
    const int64_t total = WriteCorpora(dir, corpora);
    const fs::path archive = dir / "o5.lzh";
    if (Run("cd '" + dir.string() + "' && jlha ao5 o5.lzh text binary both") != 0) {
        std::fprintf(stderr, "jlha failed\n");
        return 2;
    }
    const auto entries = Entries(archive);
    bool allOk = entries.size() == 3;

    // ---- decode ----
    double ours = 1e30, peer = 1e30;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        if (OurRun<TUnLHA>(archive) != 3) allOk = false;
        ours = std::min(ours, Seconds(t0));
        t0 = Clock::now();
        if (Run("lhasa t '" + archive.string() + "'") != 0) allOk = false;
        peer = std::min(peer, Seconds(t0));
    }
    std::printf("decode: jlha -o5 archive, %lld bytes unpacked, %lld packed; best of %d runs (test, no output)\n",
                static_cast<long long>(total), static_cast<long long>(fs::file_size(archive)), runs);
    std::printf("  TUnLHA %8.1f MB/s   lhasa %8.1f MB/s   ratio %.2fx%s\n", double(total) / 1e6 / ours,
                double(total) / 1e6 / peer, peer / ours, allOk ? "" : "  TEST FAILED");

    // ---- encode ----
    std::printf("encode: -lh5- packed bytes, ours against jlha -o5\n");
    std::printf("%-7s %10s %10s %10s %8s %10s\n", "data", "bytes", "ours", "jlha", "size+%", "ours MB/s");
    for (const Corpus& c : corpora) {
        const Encoded e = OurEncode(c.data, runs);
        int64_t jlha = -1;
        for (const auto& h : entries)
            if (h.Name == c.name) jlha = h.PackedSize;
        std::printf("%-7s %10zu %10lld %10lld %+8.2f %10.1f%s\n", c.name, c.data.size(),
                    static_cast<long long>(e.size), static_cast<long long>(jlha),
                    100.0 * (double(e.size) / double(jlha) - 1), e.mbps, e.ok ? "" : "  ROUND TRIP FAILED");
        allOk = allOk && e.ok && jlha > 0;
    }
    return allOk ? 0 : 1;
}
