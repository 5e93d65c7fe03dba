// Benchmarks of the settings file: saving and loading 10k items, and key reads in written, reverse and random order.
#include "core/settings/ESet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Measures a settings tree in two ways: whole-file saving and loading, and key lookup within one
// object. Fill builds the mixed tree for both file benchmarks, and TempFile supplies the path that
// they write or read. The lookup benchmarks share ReadKeys, which builds a flat object in memory
// and changes only the order in which its keys are requested.
constexpr int kObjects = 100;
constexpr int kItemsPerObject = 100; // 10k items in all

std::string Key(int i)
{
    return "Key" + std::to_string(i);
}

// A storing tree of kObjects objects with kItemsPerObject mixed items each.
void Fill(CESet& set)
{
    CESetCol* col = set.AddCol("OruWnds");
    for (int o = 0; o < kObjects; ++o) {
        CESetObj* obj = col->AddObj("Wnd" + std::to_string(o), "No Data");
        for (int i = 0; i < kItemsPerObject; ++i) {
            switch (i % 4) {
            case 0: {
                // Runs from -500 at i = 0 to 3052 at i = 96, so both signs are stored.
                int v = i * 37 - 500;
                obj->Item(Key(i), v);
                break;
            }
            case 1: {
                double v = i / 7.0;
                obj->Item(Key(i), v);
                break;
            }
            case 2: {
                // The brackets and ampersand put markup characters into the text, so any escaping
                // the format needs is part of the measured work.
                std::string v = "text <" + std::to_string(i) + "> & more";
                obj->Item(Key(i), v);
                break;
            }
            default: {
                unsigned long v = 0xC0FFEEul + unsigned(i);
                obj->Item(Key(i), v);
                break;
            }
            }
        }
    }
}

class TempFile {
public:
    TempFile()
    {
        // A writable array, because mkstemp replaces the X characters in place; path must be
        // copied after that call.
        char tmpl[] = "/tmp/bench_settings_XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd >= 0)
            close(fd);
        path = tmpl;
    }
    ~TempFile() { unlink(path.c_str()); }
    std::string path;
};

void BM_Save10k(benchmark::State& state)
{
    CESet set;
    Fill(set);
    TempFile file;
    for (auto _ : state) {
        if (!set.Save(file.path))
            state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * kObjects * kItemsPerObject);
}
BENCHMARK(BM_Save10k)->Unit(benchmark::kMillisecond);

void BM_Load10k(benchmark::State& state)
{
    TempFile file;
    {
        // This scope destroys the source tree before timing starts, while the file outlives it.
        CESet set;
        Fill(set);
        set.Save(file.path);
    }
    for (auto _ : state) {
        // A new set for every pass keeps loads from accumulating; its construction and destruction
        // are therefore timed too.
        CESet set(0);
        if (!set.Load(file.path))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(set.head);
    }
    state.SetItemsProcessed(state.iterations() * kObjects * kItemsPerObject);
}
BENCHMARK(BM_Load10k)->Unit(benchmark::kMillisecond);

enum class Order { Written, Reverse, Random };

// One object of n items, read back in written order, backwards or in a shuffled order. The counter
// "compares_per_key" is the number of items examined per key.
void ReadKeys(benchmark::State& state, Order order)
{
    const int n = int(state.range(0));
    CESet set(0);
    CESetObj* obj = set.AddCol("C")->AddObj("O", "T");
    // Appending makes list position equal key number, which the written and reverse orders rely
    // on.
    for (int i = 0; i < n; ++i)
        obj->AddTail(new CESetItm(Key(i), std::to_string(i)));
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i)
        keys.push_back(Key(order == Order::Reverse ? n - 1 - i : i));
    // The fixed seed repeats the same shuffle for a given n, keeping runs comparable.
    if (order == Order::Random)
        std::shuffle(keys.begin(), keys.end(), std::mt19937(12345));

    // Taken after the build, so that only steps from the reads are counted.
    uint64_t steps0 = obj->SearchSteps();
    for (auto _ : state) {
        // Without this reset, a pass would start from the cursor left by the previous one.
        obj->cursor = nullptr;
        for (const std::string& k : keys) {
            int v = -1;
            obj->Item(k, v);
            benchmark::DoNotOptimize(v);
        }
    }
    double reads = double(state.iterations()) * n;
    // For example, 10 passes over 1000 keys make 10000 reads; 25000 steps would give 2.5.
    state.counters["compares_per_key"] = double(obj->SearchSteps() - steps0) / reads;
    state.SetItemsProcessed(int64_t(reads));
}

void BM_ReadInOrder(benchmark::State& state)
{
    ReadKeys(state, Order::Written);
}
void BM_ReadReverse(benchmark::State& state)
{
    ReadKeys(state, Order::Reverse);
}
void BM_ReadRandom(benchmark::State& state)
{
    ReadKeys(state, Order::Random);
}
BENCHMARK(BM_ReadInOrder)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadReverse)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRandom)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
