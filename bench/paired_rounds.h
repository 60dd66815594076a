#pragma once
// Interleaved rounds of a baseline and of ours. On a small shared machine a
// single lucky or unlucky round moves either side a lot, so the figures are
// medians: of each side's times, and of the per-round ratios.

#include <algorithm>
#include <vector>

namespace bench {

struct paired_result {
    double baseline_seconds = 0;  // median
    double ours_seconds = 0;      // median
    double ratio = 0;             // median of baseline time / our time: ours relative to it
};

inline double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// `baseline` and `ours` each run one round and return its seconds.
template <class Baseline, class Ours>
paired_result run_paired_rounds(int rounds, Baseline baseline, Ours ours) {
    std::vector<double> baseline_times;
    std::vector<double> our_times;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        baseline_times.push_back(baseline());
        our_times.push_back(ours());
        ratios.push_back(baseline_times.back() / our_times.back());
    }
    return {median_of(baseline_times), median_of(our_times), median_of(ratios)};
}

}  // namespace bench
