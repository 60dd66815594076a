// Push and pop of integers and strings through packets, next to a baseline
// that appends and reads the same values at a fixed width with memcpy.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/packet.h"

namespace {

constexpr int rounds = 20;

// Integers of every byte length, as messages carry them: mostly small.
std::vector<std::int32_t> sample_integers() {
    // Each sample integer gets a bit width from 0 to 31 and keeps that many top bits of a fresh
    // draw, so bits = 5 gives a magnitude of 0 to 31; the sign is random, and width 0 is forced to
    // zero.
    std::mt19937 rng(7);
    std::vector<std::int32_t> values(100'000);
    for (auto& v : values) {
        const int bits = static_cast<int>(rng() % 32);
        v = static_cast<std::int32_t>(rng() >> (32 - bits)) * ((rng() & 1) ? 1 : -1);
        if (bits == 0) v = 0;
    }
    return values;
}

std::vector<std::string> sample_strings() {
    std::mt19937 rng(11);
    std::vector<std::string> values(100'000);
    // Each string is one random letter repeated 0 to 63 times.
    for (auto& s : values) s.assign(rng() % 64, static_cast<char>('a' + rng() % 26));
    return values;
}

// Values pushed and popped per second, best of a few rounds; `sink` keeps
// the results alive.
template <class Values, class Round>
double values_per_second(const Values& values, Round round, std::uint64_t& sink) {
    // Best throughput over `rounds` runs, in values per second: with 100,000 values and a 2 ms
    // round, that is 5e7.
    double best = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        // Adding each round's result to `sink` keeps the computed sums observable, so the work
        // cannot be dropped as unused.
        sink += round(values);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::max(best, static_cast<double>(values.size()) / elapsed.count());
    }
    return best;
}

std::uint64_t packet_integers(const std::vector<std::int32_t>& values) {
    mirn::packet p;
    for (std::int32_t v : values) mirn::push(p, v);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The sum casts to unsigned 32 bits, so negatives add as wrapped values; the total does
        // not depend on pop order.
        sum += static_cast<std::uint32_t>(mirn::pop<std::int32_t>(p));
    }
    return sum;
}

std::uint64_t fixed_integers(const std::vector<std::int32_t>& values) {
    std::string p;
    for (std::int32_t v : values) p.append(reinterpret_cast<const char*>(&v), sizeof v);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::int32_t v;
        // The baseline pops last-in-first-out: it copies the final four bytes, then shrinks the
        // string by them.
        std::memcpy(&v, p.data() + p.size() - sizeof v, sizeof v);
        p.resize(p.size() - sizeof v);
        sum += static_cast<std::uint32_t>(v);
    }
    return sum;
}

std::uint64_t packet_strings(const std::vector<std::string>& values) {
    mirn::packet p;
    for (const auto& s : values) mirn::push(p, s);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < values.size(); ++i) sum += mirn::pop<std::string>(p).size();
    return sum;
}

std::uint64_t fixed_strings(const std::vector<std::string>& values) {
    std::string p;
    for (const auto& s : values) {
        const auto length = static_cast<std::uint32_t>(s.size());
        // The length goes after the string's bytes, so reading from the end finds the length
        // first; for "ab" the tail is two letters and four length bytes.
        p.append(s);
        p.append(reinterpret_cast<const char*>(&length), sizeof length);
    }
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t length;
        std::memcpy(&length, p.data() + p.size() - sizeof length, sizeof length);
        // Start of the string's bytes: total size minus the 4 length bytes minus the length, which
        // is also where the buffer is cut back to.
        const std::size_t start = p.size() - sizeof length - length;
        const std::string s = p.substr(start, length);
        p.resize(start);
        sum += s.size();
    }
    return sum;
}

}  // namespace

int main() {
    const auto integers = sample_integers();
    const auto strings = sample_strings();
    std::uint64_t sink = 0;
    const double packet_int = values_per_second(integers, packet_integers, sink);
    const double fixed_int = values_per_second(integers, fixed_integers, sink);
    const double packet_string = values_per_second(strings, packet_strings, sink);
    const double fixed_string = values_per_second(strings, fixed_strings, sink);
    // Printing the accumulated sink uses every round's result.
    std::printf("checksum: %llu\n", static_cast<unsigned long long>(sink));
    std::printf("fixed_width_int_push_pop_per_s: %.0f\n", fixed_int);
    std::printf("fixed_width_string_push_pop_per_s: %.0f\n", fixed_string);
    // Above 1 when packets push and pop strings faster than the fixed-width baseline.
    std::printf("packet_string_vs_fixed_width_ratio: %.3f\n", packet_string / fixed_string);
    std::printf("packet_int_push_pop_per_s: %.0f\n", packet_int);
    std::printf("packet_string_push_pop_per_s: %.0f\n", packet_string);
    std::printf("packet_vs_fixed_width_ratio: %.3f\n", packet_int / fixed_int);
    return 0;
}
