// What one commit of the player store costs the frame that makes it: the store's own journal
// (WAL) with synchronous=FULL against synchronous=NORMAL, one single-row upsert per commit as a
// solve or a hint makes, the modes alternated in rounds. Run it beside a disk load
// (bench/store_commit.sh starts `stress-ng --hdd 2` on other cores) to see the frames a player
// would lose.
//   kellaby_store_bench DIR [commits-per-round] [rounds]
// prints one RESULT line per mode: mean, p99 and maximum milliseconds per commit.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

bool exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK) return true;
    std::fprintf(stderr, "%s: %s\n", sql, error ? error : "?");
    sqlite3_free(error);
    return false;
}

// Milliseconds of each of `commits` upserts in `mode`, on a fresh file in `dir`.
std::vector<double> round(const std::filesystem::path& dir, const char* mode, int commits) {
    const std::filesystem::path file = dir / (std::string("store-") + mode);
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", file.c_str());
        std::exit(1);
    }
    const std::string setup = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=") + mode +
                              "; CREATE TABLE kv (key TEXT PRIMARY KEY, value TEXT);";
    if (!exec(db, setup.c_str())) std::exit(1);
    sqlite3_stmt* upsert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO kv (key, value) VALUES (?1, ?2) "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                       -1, &upsert, nullptr);
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(commits));
    for (int i = 0; i < commits; ++i) {
        const std::string key = "score_arcade" + std::to_string(i % 3);
        const std::string value = std::to_string(i);
        const auto start = std::chrono::steady_clock::now();
        sqlite3_bind_text(upsert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(upsert, 2, value.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(upsert) != SQLITE_DONE) std::exit(1);
        sqlite3_reset(upsert);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    sqlite3_finalize(upsert);
    sqlite3_close(db);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [commits-per-round] [rounds]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const int commits = argc > 2 ? std::atoi(argv[2]) : 200;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    std::filesystem::create_directories(dir);
    std::map<std::string, std::vector<double>> all;
    for (int r = 0; r < rounds; ++r)
        for (const char* mode : {"FULL", "NORMAL"}) {
            auto ms = round(dir, mode, commits);
            all[mode].insert(all[mode].end(), ms.begin(), ms.end());
        }
    for (auto& [mode, ms] : all) {
        std::sort(ms.begin(), ms.end());
        double total = 0;
        for (double m : ms) total += m;
        const std::size_t p99 = std::min(
            ms.size() - 1,
            static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(ms.size()))) - 1);
        const auto over16 = std::count_if(ms.begin(), ms.end(), [](double m) { return m > 16; });
        std::printf(
            "RESULT synchronous=%s commits=%zu mean_ms=%.3f p50_ms=%.3f p99_ms=%.3f "
            "max_ms=%.3f over_16ms=%ld\n",
            mode.c_str(), ms.size(), total / static_cast<double>(ms.size()), ms[ms.size() / 2],
            ms[p99], ms.back(), static_cast<long>(over16));
    }
    return 0;
}
