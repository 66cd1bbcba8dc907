// The main of every benchmark program, and the registration of a benchmark over a drawing of a
// given size.
#ifndef RADEVAD_BENCH_MAIN_H
#define RADEVAD_BENCH_MAIN_H

#include <benchmark/benchmark.h>

#include <cstdint>

namespace radevad_bench {

// Takes Google Benchmark's arguments, has registerAll register the program's benchmarks, and runs
// those the arguments select. 1 when an argument is not known (nothing is run), else 0.
template <class RegisterAll>
int RunBenchmarks(int argc, char** argv, RegisterAll registerAll)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The benchmark fn over a drawing of n entities, timed in milliseconds of real time.
inline benchmark::internal::Benchmark* RegisterOfSize(const char* name, void (*fn)(benchmark::State&),
                                                      std::int64_t n)
{
    return benchmark::RegisterBenchmark(name, fn)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace radevad_bench

#endif
