// The per-file and per-entry work around the codecs: updating a large ZIP,
// extracting and testing a ZIP of many small entries, writing and extracting
// TARs of many small files (one folder, and folders of 100). The engine
// (through arcdrv, as a process, like the peers) side by side with Info-ZIP
// zip and unzip and GNU tar in one run, wall time.
//
//   update_bench [--ours CMD] [--dir DIR] [--rounds N] [--entries N]
//                [--rows NAME,...] [--wine-peer CMD] [--program CMD]
//
// CMD runs arcdrv (default: arcdrv beside this program's build, in
// tests/tools); under Wine give "tools/wine-run build/win64/tests/tools/arcdrv.exe".
// --rows picks rows by name (add, delete, zipx, zipt, tarc, tarx, treec,
// treex, wine, program); without it every row runs that has what it needs.
// --wine-peer names a plain Windows program run under Wine that only creates
// the files (bench/createfiles.exe, given the sizes and names): the "wine" row
// extracts a TAR of 10,000 of them into one folder with ours against it.
// --program names the window program ("tools/wine-run .../bramble.exe"): the
// "program" row extracts a TAR of 5,000 files in 50 folders with its /x
// against ours (arcdrv) on the same archive.
// DIR is where the archives are made (default /dev/shm, else /tmp). Each
// round starts from a fresh copy of the archive; the copy is not timed. The
// table shows the median of the rounds, their spread (min-max) and ours /
// peer of the medians: below 1 ours is faster. What starting CMD costs by
// itself (arcdrv without arguments: Wine's start-up under Wine) is timed
// too, and a second ratio leaves it out of ours.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Options {
    std::string ours;
    std::string dir;
    int rounds = 7;
    int entries = 20000;
    std::string rows;
    std::string winePeer;
    std::string program;
};

// Bytes deflate cannot shrink much, so the archive is the size it is meant
// to be (about 9 KB an entry: 183 MB for 20,000).
std::string Noise(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

void WriteFile(const fs::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Runs Cmd in Dir with its output discarded; false when it failed.
bool Run(const std::string& dir, const std::string& cmd) {
    const std::string line = "cd " + Quote(dir) + " && " + cmd + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

struct Sample {
    std::vector<double> times;
    double Median() const {
        std::vector<double> t = times;
        std::sort(t.begin(), t.end());
        return t.empty() ? 0 : t[t.size() / 2];
    }
    double Min() const { return times.empty() ? 0 : *std::min_element(times.begin(), times.end()); }
    double Max() const { return times.empty() ? 0 : *std::max_element(times.begin(), times.end()); }
};

// One row: Prepare runs untimed before each timed command; ours and the peer
// take turns in every round so both see the same state of the machine.
struct Pair {
    Pair(const char* n, const char* w, const char* pn, std::string prep, std::string o, std::string p)
        : name(n), what(w), peerName(pn), prepare(std::move(prep)), oursCmd(std::move(o)), peerCmd(std::move(p)) {}
    const char* name;
    const char* what;
    const char* peerName;
    std::string prepare;
    std::string oursCmd;
    std::string peerCmd;
    Sample ours, peer;
    bool failed = false;
};

double TimeOnce(const std::string& dir, const std::string& cmd, bool& ok) {
    const auto t0 = std::chrono::steady_clock::now();
    ok = Run(dir, cmd) && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The second ratio leaves out the start-up of each side (the peer's only
// where it is ours too: the program row's peer is the engine's driver).
void Print(const Pair& p, double startup, double peerStartup) {
    if (p.failed) {
        std::printf("%-38s a command failed; see it run by hand\n", p.what);
        return;
    }
    const double peer = std::max(p.peer.Median(), 1e-9);
    const double peerWork = std::max(p.peer.Median() - peerStartup, 1e-9);
    std::printf("%-38s %8.3f s (%.3f-%.3f)  %-12s %8.3f s (%.3f-%.3f)  %5.2fx  %5.2fx\n", p.what,
                p.ours.Median(), p.ours.Min(), p.ours.Max(), p.peerName, p.peer.Median(), p.peer.Min(),
                p.peer.Max(), p.ours.Median() / peer, std::max(p.ours.Median() - startup, 0.0) / peerWork);
}

std::string DefaultOurs(const char* argv0) {
    std::error_code ec;
    fs::path self = fs::canonical(fs::path(argv0), ec);
    if (ec) self = fs::path(argv0);
    return (self.parent_path().parent_path() / "tests" / "tools" / "arcdrv").string();
}

std::string FileName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%05d.bin", i);
    return name;
}

// The small files: 0.5-3 KB each, the size "createfiles" gives file i too.
std::string SmallFile(int i) {
    return Noise(512 + static_cast<size_t>(i % 2560), static_cast<uint32_t>(i) + 7u);
}

std::string FolderName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "d%d", i / 100);
    return name;
}

bool Wanted(const Options& o, const std::string& name) {
    if (o.rows.empty()) return true;
    const std::string list = "," + o.rows + ",";
    return list.find("," + name + ",") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    o.ours = DefaultOurs(argv[0]);
    o.dir = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--ours") o.ours = argv[i + 1];
        else if (a == "--dir") o.dir = argv[i + 1];
        else if (a == "--rounds") o.rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--entries") o.entries = std::max(2, std::atoi(argv[i + 1]));
        else if (a == "--rows") o.rows = argv[i + 1];
        else if (a == "--wine-peer") o.winePeer = argv[i + 1];
        else if (a == "--program") o.program = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: update_bench [--ours CMD] [--dir DIR] [--rounds N] [--entries N]\n"
                                 "                    [--rows NAME,...] [--wine-peer CMD] [--program CMD]\n");
            return 2;
        }
    }
    const fs::path root = fs::path(o.dir) / ("update_bench." + std::to_string(getpid()));
    const std::string dir = root.string();
    const bool zipRows = Wanted(o, "add") || Wanted(o, "delete");
    const bool wineRow = !o.winePeer.empty() && Wanted(o, "wine");
    const bool programRow = !o.program.empty() && Wanted(o, "program");
    fs::create_directories(root / "small");
    std::printf("making %d files of 0.5-3 KB in one folder and in folders of 100%s in %s\n", o.entries,
                zipRows ? ", and as many of 9 KB" : "", dir.c_str());
    if (zipRows) fs::create_directories(root / "big");
    for (int i = 0; i < o.entries; ++i) {
        const std::string name = FileName(i);
        const std::string small = SmallFile(i);
        WriteFile(root / "small" / name, small);
        const fs::path sub = root / "tree" / FolderName(i);
        if (i % 100 == 0) fs::create_directories(sub);
        WriteFile(sub / name, small);
        if (zipRows) WriteFile(root / "big" / name, Noise(9150, static_cast<uint32_t>(i)));
    }
    WriteFile(root / "new.bin", Noise(50 * 1024, 99));
    // The archives every round starts from, made by the peers.
    bool made = Run(dir, "zip -q -r -1 small.zip small && tar cf small.tar small && tar cf tree.tar tree");
    if (zipRows) made = made && Run(dir, "zip -q -r -1 base.zip big");
    if (wineRow) {
        fs::create_directories(root / "one");
        std::string list;
        for (int i = 0; i < 10000; ++i) {
            const std::string data = SmallFile(i);
            WriteFile(root / "one" / FileName(i), data);
            list += std::to_string(data.size()) + " " + FileName(i) + "\n";
        }
        WriteFile(root / "one.lst", list);
        made = made && Run(dir, "cd one && tar cf ../one.tar f*.bin");
    }
    if (programRow) {
        for (int i = 0; i < 5000; ++i) {
            const fs::path sub = root / "fifty" / FolderName(i);
            if (i % 100 == 0) fs::create_directories(sub);
            WriteFile(sub / FileName(i), SmallFile(i));
        }
        WriteFile(root / "lone.bin", SmallFile(0));
        made = made && Run(dir, "tar cf fifty.tar fifty && tar cf lone.tar lone.bin");
    }
    if (!made) {
        std::fprintf(stderr, "zip or tar could not make the archives\n");
        return 1;
    }
    if (zipRows)
        std::printf("base.zip: %.1f MB, %d entries\n", static_cast<double>(fs::file_size(root / "base.zip")) / 1e6,
                    o.entries);
    std::printf("ours: %s\n\n", o.ours.c_str());
    const std::string victim = "big/" + FileName(o.entries / 2);
    // The engine names entries with '\\' as the program shows them.
    std::string ourVictim = victim;
    std::replace(ourVictim.begin(), ourVictim.end(), '/', '\\');
    // Ours builds its temporary archive beside the archive, as zip does (the
    // system's temporary folder may lie on another volume, which costs a
    // second copy); under Wine the folder of the prefix decides.
    const std::string ours = "TMPDIR=" + Quote(dir) + " " + o.ours;
    const std::string fresh = "rm -rf xo xp && mkdir xo xp";

    std::vector<Pair> rows = {
        {"add", "add one 50 KB file to the ZIP", "zip", "cp base.zip ours.zip && cp base.zip peer.zip",
         ours + " add ours.zip new.bin", "zip -q peer.zip new.bin"},
        {"delete", "delete one entry of the ZIP", "zip -d", "cp base.zip ours.zip && cp base.zip peer.zip",
         ours + " delete ours.zip " + Quote(ourVictim), "zip -q -d peer.zip " + Quote(victim)},
        {"zipx", "ZIP of the small files, extract", "unzip", fresh, ours + " extract small.zip xo",
         "unzip -q small.zip -d xp"},
        {"zipt", "ZIP of the small files, test", "unzip -t", "", ours + " test small.zip", "unzip -tq small.zip"},
        {"tarc", "TAR of the small files, create", "tar cf", "rm -f ours.tar peer.tar",
         ours + " add ours.tar -k tar -r --dirs start 'small/*'", "tar cf peer.tar small"},
        {"tarx", "TAR of the small files, extract", "tar xf", fresh, ours + " extract small.tar xo",
         "tar xf small.tar -C xp"},
        {"treec", "TAR of folders of 100, create", "tar cf", "rm -f ours.tar peer.tar",
         ours + " add ours.tar -k tar -r --dirs start 'tree/*'", "tar cf peer.tar tree"},
        {"treex", "TAR of folders of 100, extract", "tar xf", fresh, ours + " extract tree.tar xo",
         "tar xf tree.tar -C xp"},
    };
    if (wineRow)
        rows.push_back({"wine", "10,000 files into one folder", "createfiles", fresh, ours + " extract one.tar xo",
                        o.winePeer + " xp one.lst"});
    if (programRow)
        // /x makes the folder named after the archive beside it, and takes any
        // argument with a '/' for the switch: it runs where the archive is.
        rows.push_back({"program", "bramble.exe /x, 5,000 in 50 folders", "arcdrv", fresh + " && cp fifty.tar xo",
                        "cd xo && " + o.program + " /x fifty.tar", ours + " extract fifty.tar xp"});
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const Pair& p) { return !Wanted(o, p.name); }),
               rows.end());

    Sample startup, programStartup;
    for (int r = 0; r < o.rounds; ++r) {
        bool ok = true;
        // Its usage message and exit status 2: only the start-up is timed.
        startup.times.push_back(TimeOnce(dir, ours, ok));
        // The program's own start-up and end: /x of an archive of one file.
        if (programRow) {
            Run(dir, fresh + " && cp lone.tar xo");
            programStartup.times.push_back(TimeOnce(dir, "cd xo && " + o.program + " /x lone.tar", ok));
        }
        for (Pair& p : rows) {
            ok = true;
            if (!p.prepare.empty()) Run(dir, p.prepare);
            p.ours.times.push_back(TimeOnce(dir, p.oursCmd, ok));
            p.peer.times.push_back(TimeOnce(dir, p.peerCmd, ok));
            p.failed = p.failed || !ok;
        }
    }
    std::printf("start-up of ours alone: %.3f s (%.3f-%.3f)\n", startup.Median(), startup.Min(), startup.Max());
    if (programRow)
        std::printf("start-up of the program (/x of one file): %.3f s (%.3f-%.3f)\n", programStartup.Median(),
                    programStartup.Min(), programStartup.Max());
    std::printf("%-38s %-32s %-36s %s\n", "", "ours (median, min-max)", "peer",
                "ours / peer, and without the start-up");
    for (const Pair& p : rows) {
        // The program row sets the program's start-up against the engine's;
        // the Wine row's peer starts Wine just as ours does.
        const std::string name = p.name;
        if (name == "program")
            Print(p, programStartup.Median(), startup.Median());
        else
            Print(p, startup.Median(), name == "wine" ? startup.Median() : 0.0);
    }
    // The program row is the last: its last run's folder is still there.
    if (programRow && Wanted(o, "program")) {
        size_t made = 0;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root / "xo" / "fifty", ec), end; !ec && it != end; it.increment(ec))
            made += it->is_regular_file() ? 1 : 0;
        if (made != 5000) std::printf("\nnote: the program's last /x made %zu of the 5,000 files\n", made);
    }
    // The runs must have done the same work: an equal archive listing.
    if (zipRows && Wanted(o, "add") &&
        !Run(dir, "unzip -Z1 ours.zip | sort >o.lst && unzip -Z1 peer.zip | sort >p.lst && cmp -s o.lst p.lst"))
        std::printf("\nnote: the last ZIPs made by ours and the peer list different entries\n");
    fs::remove_all(root);
    return 0;
}
