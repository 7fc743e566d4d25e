// Two builds of the core in one process (shared objects made by
// scripts/ab-render, each with sorvel_ab_render), each tune rendered by
// both in exact and clean output, in random turns: the machine's drifting
// speed falls on both builds alike, which separate processes cannot give.
//
//   ab_bench BASE.so NEW.so TUNE.nsf... [benchmark flags]
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {
using Render = int (*)(const char*, int, int);
constexpr int kSeconds = 60;

Render Load(const char* path) {
    // Each build's own symbols stay its own (RTLD_LOCAL, RTLD_DEEPBIND).
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (handle == nullptr) {
        std::fprintf(stderr, "ab_bench: %s\n", dlerror());
        return nullptr;
    }
    return reinterpret_cast<Render>(dlsym(handle, "sorvel_ab_render"));
}

void RenderWith(benchmark::State& state, Render render, const std::string& tune, int quality) {
    for (auto _ : state) {
        if (render(tune.c_str(), quality, kSeconds) != 0)
            state.SkipWithError(("cannot render " + tune).c_str());
    }
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> flags{argv[0]};
    std::vector<std::string> tunes;
    std::vector<Render> builds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) == 0) {
            flags.push_back(argv[i]);
        } else if (arg.size() > 3 && arg.substr(arg.size() - 3) == ".so") {
            builds.push_back(Load(argv[i]));
            if (builds.back() == nullptr) return 1;
        } else {
            tunes.push_back(arg);
        }
    }
    if (builds.size() != 2 || tunes.empty()) {
        std::fprintf(stderr, "usage: ab_bench BASE.so NEW.so TUNE.nsf... [benchmark flags]\n");
        return 2;
    }
    const char* const names[] = {"base", "new"};
    const char* const qualities[] = {"exact", "clean"};
    for (const std::string& tune : tunes) {
        const std::string stem = std::filesystem::path(tune).stem().string();
        for (int build = 0; build < 2; ++build) {
            for (int quality = 0; quality < 2; ++quality) {
                const std::string name = stem + "/" + names[build] + "/" + qualities[quality];
                benchmark::RegisterBenchmark(name.c_str(), RenderWith, builds[build], tune, quality)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    int count = static_cast<int>(flags.size());
    benchmark::Initialize(&count, flags.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
