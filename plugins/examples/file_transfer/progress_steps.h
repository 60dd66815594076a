#pragma once
// Progress of a transfer in steps of 10 %, for log lines.

#include <cstdint>
#include <string>

namespace file_transfer {

class progress_steps {
public:
    explicit progress_steps(std::uint64_t total, std::uint64_t done = 0)
        : total_(total), reported_(step(done)) {}

    // "40% (X of Y bytes)" when `done` reaches a new step, else "".
    std::string advance(std::uint64_t done) {
        const std::uint64_t now = step(done);
        if (now <= reported_) return {};
        reported_ = now;
        return std::to_string(now) + "% (" + std::to_string(done) + " of " +
               std::to_string(total_) + " bytes)";
    }

private:
    // The percentage done, rounded down to a multiple of ten.
    std::uint64_t step(std::uint64_t done) const {
        if (done >= total_) return 100;
        return static_cast<std::uint64_t>(static_cast<double>(done) * 10.0 /
                                          static_cast<double>(total_)) * 10;
    }

    std::uint64_t total_;
    std::uint64_t reported_;
};

}  // namespace file_transfer
