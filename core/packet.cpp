/*
 * Implements the value encodings and the reader's two primitive steps that every encoding is built
 * from. packet_reader keeps a view of the unread bytes and shrinks it from the back: last peeks at
 * the final byte, and take removes bytes. wire_type maps each integer type to its raw wire integer
 * and to the names its errors carry. push_integer and read_integer go through append_magnitude and
 * read_magnitude, and packet_codec picks the bool, string or integer path for each type. Each read
 * checks before it calls take, so a throw leaves the reader where it was.
 */
#include "core/packet.h"

#include <limits>
#include <type_traits>

namespace mirn {

// Only peeks: the reader does not move, so a caller can check the byte before taking it.
std::uint8_t packet_reader::last(const char* function) const {
    if (unread_.empty()) MIRN_THROW_NAMED(packet_parse_e, function);
    return static_cast<std::uint8_t>(unread_.back());
}

// The length check comes before any change. For unread "abcdef", take(2) returns "ef" in packet
// order and leaves "abcd" unread.
std::string_view packet_reader::take(std::size_t n, const char* function) {
    if (unread_.size() < n) MIRN_THROW_NAMED(packet_parse_e, function);
    const std::size_t start = unread_.size() - n;
    const std::string_view bytes = unread_.substr(start);
    unread_ = unread_.substr(0, start);
    return bytes;
}

namespace detail {
namespace {

// The wire integer behind each integer type and the function names its
// errors carry (only signed pushes can fail).
template <class T>
struct wire_type;

// For plain integers the raw wire type is the type itself, so get and make pass the value through
// unchanged.
template <class Raw>
struct integer_wire {
    using raw = Raw;
    static Raw get(Raw value) { return value; }
    static Raw make(Raw value) { return value; }
};

template <>
struct wire_type<std::uint16_t> : integer_wire<std::uint16_t> {
    static constexpr const char* pop_name = "mirn_packet<unsigned short>::pop";
};
template <>
struct wire_type<std::uint32_t> : integer_wire<std::uint32_t> {
    static constexpr const char* pop_name = "mirn_packet<unsigned int>::pop";
};
template <>
struct wire_type<std::uint64_t> : integer_wire<std::uint64_t> {
    static constexpr const char* pop_name = "mirn_packet<unsigned __int64>::pop";
};
template <>
struct wire_type<std::int32_t> : integer_wire<std::int32_t> {
    static constexpr const char* push_name = "mirn_packet<int>::push";
    static constexpr const char* pop_name = "mirn_packet<int>::pop";
};
template <>
struct wire_type<std::int64_t> : integer_wire<std::int64_t> {
    static constexpr const char* push_name = "mirn_packet<__int64>::push";
    static constexpr const char* pop_name = "mirn_packet<__int64>::pop";
};

// Unwraps .value for pushing and wraps the raw result for reading, so wire_long is read with
// int32_t's four-byte width.
template <class Wrapper, class Raw>
struct wrapped_wire {
    using raw = Raw;
    static Raw get(Wrapper value) { return value.value; }
    static Wrapper make(Raw value) { return Wrapper{value}; }
};

template <>
struct wire_type<wire_long> : wrapped_wire<wire_long, std::int32_t> {
    static constexpr const char* push_name = "mirn_packet<long>::push";
    static constexpr const char* pop_name = "mirn_packet<long>::pop";
};
template <>
struct wire_type<wire_ulong> : wrapped_wire<wire_ulong, std::uint32_t> {
    static constexpr const char* pop_name = "mirn_packet<unsigned long>::pop";
};

constexpr const char* bool_pop_name = "mirn_packet<bool>::pop";
constexpr const char* string_pop_name =
    "mirn_packet<class std::basic_string<char,struct std::char_traits<char>,"
    "class std::allocator<char> > >::pop";

// A count never exceeds 8, so bit 7 of the count byte is free to carry the sign.
constexpr std::uint8_t sign_bit = 0x80;

// Appends the minimal little-endian bytes of `magnitude` and the count byte
// (with `flags` or-ed in).
void append_magnitude(packet& p, std::uint64_t magnitude, std::uint8_t flags) {
    // Room for up to 8 value bytes plus the count byte.
    char bytes[sizeof(std::uint64_t) + 1];
    std::uint8_t count = 0;
    // Least significant byte first: 300 (0x012C) gives 2C 01 and then count 02, while zero writes
    // no value bytes and only the count 00.
    while (magnitude != 0) {
        bytes[count++] = static_cast<char>(magnitude & 0xFF);
        magnitude >>= 8;
    }
    bytes[count] = static_cast<char>(count | flags);
    p.append(bytes, count + 1u);
}

struct magnitude {
    std::uint64_t value = 0;
    bool negative = false;
};

// Reads a count byte and the at most `width` value bytes before it. Leading
// zero value bytes are accepted.
magnitude read_magnitude(packet_reader& reader, std::size_t width, bool is_signed,
                         const char* function) {
    // Peeked, not taken: the reader moves only at the take below, once every check has passed.
    const std::uint8_t count_byte = reader.last(function);
    const bool negative = is_signed && (count_byte & sign_bit) != 0;
    // For unsigned types the whole byte is the count, so a set bit 7 gives a count above any width
    // and is rejected.
    const std::size_t count = is_signed ? (count_byte & 0x7F) : count_byte;
    // Presence is checked before width, so a truncated packet reports packet_parse_e even when its
    // count is also too large.
    if (reader.unread() < count + 1) MIRN_THROW_NAMED(packet_parse_e, function);
    if (count > width) MIRN_THROW_NAMED(packet_number_too_big_e, function);
    const std::string_view bytes = reader.take(count + 1, function);
    std::uint64_t value = 0;
    // bytes[count] is the count byte, so the loop runs from the most significant value byte down
    // to bytes[0]: 2C 01 02 gives 0x012C = 300.
    for (std::size_t i = count; i-- > 0;) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
    }
    return {value, negative};
}

template <class T>
void push_integer(packet& p, T value) {
    using wire = wire_type<T>;
    using raw = typename wire::raw;
    const raw number = wire::get(value);
    if constexpr (std::is_signed_v<raw>) {
        // Negating the minimum would overflow raw, and its magnitude is above the max that
        // read_integer accepts.
        if (number == std::numeric_limits<raw>::min()) {
            MIRN_THROW_NAMED(packet_number_too_big_e, wire::push_name);
        }
        const bool negative = number < 0;
        const auto magnitude = static_cast<std::uint64_t>(negative ? -number : number);
        append_magnitude(p, magnitude, negative ? sign_bit : 0);
    } else {
        append_magnitude(p, number, 0);
    }
}

template <class T>
T read_integer(packet_reader& reader) {
    using wire = wire_type<T>;
    using raw = typename wire::raw;
    const magnitude m =
        read_magnitude(reader, sizeof(raw), std::is_signed_v<raw>, wire::pop_name);
    if constexpr (std::is_signed_v<raw>) {
        // Four value bytes can hold magnitudes up to 2^32-1, so int32_t accepts only
        // -2147483647..2147483647. For example, 84 after FF FF FF FF throws here.
        if (m.value > static_cast<std::uint64_t>(std::numeric_limits<raw>::max())) {
            MIRN_THROW_NAMED(packet_number_too_big_e, wire::pop_name);
        }
        const auto number = static_cast<raw>(m.value);
        // The magnitude is at most max, so the negation fits raw.
        return wire::make(m.negative ? static_cast<raw>(-number) : number);
    } else {
        return wire::make(static_cast<raw>(m.value));
    }
}

}  // namespace

// The text goes first and its length after, so a reader meets the length first from the end: "abc"
// becomes 61 62 63 03 01.
void push_text(packet& p, std::string_view text) {
    p.append(text);
    append_magnitude(p, text.size(), 0);
}

template <class T>
void packet_codec<T>::push(packet& p, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        p.push_back(value ? 'T' : 'F');
    } else if constexpr (std::is_same_v<T, std::string>) {
        push_text(p, value);
    } else {
        push_integer(p, value);
    }
}

template <class T>
T packet_codec<T>::read(packet_reader& reader) {
    if constexpr (std::is_same_v<T, bool>) {
        // The byte is validated before it is taken, so a bad byte leaves the reader unmoved.
        const std::uint8_t byte = reader.last(bool_pop_name);
        if (byte != 'T' && byte != 'F') MIRN_THROW_NAMED(packet_parse_e, bool_pop_name);
        reader.take(1, bool_pop_name);
        return byte == 'T';
    } else if constexpr (std::is_same_v<T, std::string>) {
        // Read through a copy so that a string shorter than its length leaves
        // the reader (and so the packet) as it was, length included.
        packet_reader probe = reader;
        // The length is read as unsigned with a four-byte width, so a count byte above 4 throws
        // packet_number_too_big_e.
        const magnitude length =
            read_magnitude(probe, sizeof(std::uint32_t), false, string_pop_name);
        // Throws packet_parse_e when fewer bytes remain than the length says; the probe is then
        // dropped and the reader is untouched.
        std::string text(probe.take(length.value, string_pop_name));
        // The reader moves only after both length and text were taken.
        reader = probe;
        return text;
    } else {
        return read_integer<T>(reader);
    }
}

// Definitions exist only for these types; they match the extern template declarations in the
// header.
template struct packet_codec<bool>;
template struct packet_codec<std::uint16_t>;
template struct packet_codec<std::uint32_t>;
template struct packet_codec<wire_ulong>;
template struct packet_codec<std::uint64_t>;
template struct packet_codec<std::int32_t>;
template struct packet_codec<wire_long>;
template struct packet_codec<std::int64_t>;
template struct packet_codec<std::string>;

}  // namespace detail
}  // namespace mirn
