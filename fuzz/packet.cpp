// Fuzzes packet values, frames and string maps. The first input byte seeds
// the sequence of value types to pop and the chunk sizes of the stream; the
// remaining bytes are the packet and the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/packet.h"
#include "core/packet_frame.h"
#include "core/string_map_packet.h"

namespace {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "packet fuzz check failed: %s\n", what);
    std::abort();
}

// A small generator of choices from the first input byte.
class choices {
public:
    explicit choices(std::uint8_t seed) : state_(seed) {}
    unsigned next(unsigned bound) {
        state_ = static_cast<std::uint8_t>(state_ * 37 + 11);
        return state_ % bound;
    }

private:
    std::uint8_t state_;
};

// Whether the integer that ends `bytes` has the one form a push writes: no
// leading zero value byte and no negative zero.
bool integer_canonical(std::string_view bytes, bool is_signed) {
    const auto count_byte = static_cast<std::uint8_t>(bytes.back());
    const std::size_t count = is_signed ? (count_byte & 0x7F) : count_byte;
    if (count == 0) return !(is_signed && (count_byte & 0x80) != 0);
    return bytes[bytes.size() - 2] != 0;
}

bool string_map_canonical(mirn::packet encoded) {
    if (!integer_canonical(encoded, false)) return false;
    const auto count = mirn::pop<std::uint32_t>(encoded);
    std::string later_key;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!integer_canonical(encoded, false)) return false;
        (void)mirn::pop<std::string>(encoded);
        if (!integer_canonical(encoded, false)) return false;
        std::string key = mirn::pop<std::string>(encoded);
        // Popped from the end, the keys of a pushed map come out descending.
        if (i > 0 && !(key < later_key)) return false;
        later_key = std::move(key);
    }
    return true;
}

template <class T>
bool canonical(std::string_view encoded) {
    if constexpr (std::is_same_v<T, bool>) {
        return true;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return integer_canonical(encoded, false);
    } else if constexpr (std::is_same_v<T, mirn::string_map>) {
        return string_map_canonical(mirn::packet(encoded));
    } else if constexpr (std::is_same_v<T, mirn::wire_long>) {
        return integer_canonical(encoded, true);
    } else {
        return integer_canonical(encoded, std::is_signed_v<T>);
    }
}

// Pops a T. A failure must leave the packet as it was; a success must take
// exactly the value's bytes off the end, and pushing the value again must
// give back the same value (and the same bytes, for a canonical encoding).
template <class T>
bool pop_checked(mirn::packet& p) {
    const mirn::packet before = p;
    T value{};
    try {
        mirn_packet<T>::pop(p, value);
    } catch (const mirn::exception&) {
        require(p == before, "a failed pop changed the packet");
        return false;
    }
    require(p.size() < before.size(), "a pop took no bytes");
    require(before.compare(0, p.size(), p) == 0, "a pop changed the bytes before its value");
    const std::string_view encoded = std::string_view(before).substr(p.size());
    mirn::packet again = p;
    mirn::push(again, value);
    if (canonical<T>(encoded)) require(again == before, "a canonical value did not round-trip");
    require(mirn::pop<T>(again) == value, "a pushed value popped differently");
    require(again == p, "a pushed value left bytes behind");
    return true;
}

bool pop_kind(unsigned kind, mirn::packet& p) {
    switch (kind) {
        case 0: return pop_checked<bool>(p);
        case 1: return pop_checked<std::uint16_t>(p);
        case 2: return pop_checked<std::uint32_t>(p);
        case 3: return pop_checked<mirn::wire_ulong>(p);
        case 4: return pop_checked<std::uint64_t>(p);
        case 5: return pop_checked<std::int32_t>(p);
        case 6: return pop_checked<mirn::wire_long>(p);
        case 7: return pop_checked<std::int64_t>(p);
        case 8: return pop_checked<std::string>(p);
        default: return pop_checked<mirn::string_map>(p);
    }
}

void pop_until_error(std::uint8_t seed, mirn::packet p) {
    choices pick(seed);
    while (pop_kind(pick.next(10), p)) {
    }
}

// Feeds `stream` in chunks and takes frames off as they complete: every
// frame must come out exactly as it stands in the stream, and what is left
// must be the incomplete tail.
void reassemble(std::uint8_t seed, std::string_view stream) {
    choices pick(seed);
    std::string buffer;
    std::size_t consumed = 0;
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t chunk = std::min<std::size_t>(1 + pick.next(32), stream.size() - at);
        buffer.append(stream.substr(at, chunk));
        at += chunk;
        while (auto payload = mirn::try_depacketize(buffer)) {
            const std::string frame = mirn::packetize(*payload);
            require(stream.substr(consumed, frame.size()) == frame, "a frame came out changed");
            consumed += frame.size();
        }
        require(buffer == stream.substr(consumed, at - consumed), "the buffer lost bytes");
    }
    const std::string waiting = buffer;
    try {
        (void)mirn::depacketize(buffer);
        require(false, "depacketize took an incomplete frame");
    } catch (const mirn::packetize_incomplete_e&) {
        require(buffer == waiting, "an incomplete frame changed the buffer");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    pop_until_error(data[0], rest);
    mirn::packet whole = rest;
    pop_checked<mirn::string_map>(whole);
    reassemble(data[0], rest);
    return 0;
}
