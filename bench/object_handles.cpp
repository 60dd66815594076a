// Copy and release of mirn::object handles next to std::shared_ptr, on one
// thread and on two threads sharing one object.
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "core/init.h"
#include "core/object.h"

namespace {

struct payload {
    virtual ~payload() = default;
    int value = 0;
};

constexpr int iterations = 5'000'000;

template <class Handle>
double copies_per_second(const Handle& source, int threads) {
    auto work = [&source] {
        for (int i = 0; i < iterations; ++i) {
            Handle copy(source);  // one copy and one release per iteration
            asm volatile("" : : "r"(&copy) : "memory");
        }
    };
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& th : pool) th.join();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return iterations * static_cast<double>(threads) / elapsed.count();
}

template <class Handle>
double best_of(const Handle& source, int threads) {
    double best = 0;
    for (int round = 0; round < 3; ++round) best = std::max(best, copies_per_second(source, threads));
    return best;
}

}  // namespace

int main() {
    mirn::init();
    // The program always runs several threads; without one the C++ library
    // would count shared_ptr references with plain, non-atomic arithmetic.
    std::thread([] {}).join();
    mirn::object<payload> ours(new payload);
    auto theirs = std::make_shared<payload>();

    const double ours_1 = best_of(ours, 1);
    const double theirs_1 = best_of(theirs, 1);
    const double ours_2 = best_of(ours, 2);
    const double theirs_2 = best_of(theirs, 2);

    std::printf("object_copy_release_per_s_1_thread: %.0f\n", ours_1);
    std::printf("shared_ptr_copy_release_per_s_1_thread: %.0f\n", theirs_1);
    std::printf("object_copy_release_per_s_2_threads: %.0f\n", ours_2);
    std::printf("shared_ptr_copy_release_per_s_2_threads: %.0f\n", theirs_2);
    // Like every "ours_vs_baseline" ratio: our speed over the baseline's,
    // above 1 when ours is faster.
    std::printf("object_vs_shared_ptr_ratio_2_threads: %.2f\n", ours_2 / theirs_2);
    std::printf("object_vs_shared_ptr_ratio: %.2f\n", ours_1 / theirs_1);
    return 0;
}
