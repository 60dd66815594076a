#pragma once
// Packets: byte strings used as stacks of values. A value is pushed on the end
// of the packet and popped from the end, so the receiver pops in the reverse
// order of the sender's pushes. Packets carry no type tags: both sides agree
// on the sequence of types.
//
// Encodings (left = earlier in the packet):
//   bool                 'T' (0x54) or 'F' (0x46)
//   unsigned integers    the minimal little-endian value bytes, then a count
//                        byte (zero is the single byte 00)
//   signed integers      the magnitude as above; bit 7 of the count byte is
//                        the sign
//   strings              the raw bytes, then the length as a uint32_t
//
// Wire widths never follow the host's type sizes: uint16_t, uint32_t,
// uint64_t, int32_t and int64_t encode their own width. The wire format's
// 32-bit `long` and `unsigned long` are wire_long and wire_ulong (the host's
// `long` is int64_t here and packs as 64 bits).
//
// The most negative int32_t and int64_t values have no encoding (their
// magnitude is outside the range a pop accepts); pushing one throws
// packet_number_too_big_e, so a message that no receiver could read is never
// built.
//
// Use:
//   mirn::packet p;
//   mirn::push(p, std::string("abc"));
//   mirn::push(p, 25);
//   bool flag = mirn::pop<bool>(p);          // throws on error; p unchanged
//
// To take several values as one step, read them with a packet_reader and
// commit at the end: on an error nothing has been removed.
//   mirn::packet_reader reader(p);
//   auto id = reader.pop<std::uint32_t>();
//   auto name = reader.pop<std::string>();
//   reader.commit(p);

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/packet_errors.h"

namespace mirn {

using packet = std::string;

// The wire format's 32-bit signed `long`: encodes exactly like int32_t.
struct wire_long {
    std::int32_t value = 0;
    friend bool operator==(wire_long, wire_long) = default;
};

// The wire format's 32-bit `unsigned long`: encodes exactly like uint32_t.
struct wire_ulong {
    std::uint32_t value = 0;
    friend bool operator==(wire_ulong, wire_ulong) = default;
};

// Reads values backwards from the end of a byte string without changing it.
// A failed read throws and leaves the reader where it was.
class packet_reader {
public:
    explicit packet_reader(std::string_view bytes) noexcept : unread_(bytes) {}

    // The value that ends at the reader's position; the reader moves before it.
    template <class T>
    T pop();

    // How many bytes, from the front, have not been read.
    std::size_t unread() const noexcept { return unread_.size(); }
    // Removes what has been read from the end of `p`, the packet this reader
    // was made from.
    void commit(packet& p) const { p.resize(unread_.size()); }

    // For encodings. The last unread byte (packet_parse_e when none is left).
    std::uint8_t last(const char* function) const;
    // The last n unread bytes, in packet order; the reader moves before them
    // (packet_parse_e when fewer are left).
    std::string_view take(std::size_t n, const char* function);

private:
    std::string_view unread_;
};

namespace detail {

// The push, read and pop of one value type; push and read are defined in
// packet.cpp for the types named below (and for string maps in
// string_map_packet.cpp).
template <class T>
struct packet_codec {
    // Appends the encoding of `value`.
    static void push(packet& p, const T& value);
    // Reads the value that ends at the reader's position.
    static T read(packet_reader& reader);
    // Takes the value that ends at the last byte of `p` into `out`; on an
    // error throws and leaves `p` (and `out`) unchanged.
    static void pop(packet& p, T& out) {
        packet_reader reader(p);
        out = read(reader);
        reader.commit(p);
    }
};

extern template struct packet_codec<bool>;
extern template struct packet_codec<std::uint16_t>;
extern template struct packet_codec<std::uint32_t>;
extern template struct packet_codec<wire_ulong>;
extern template struct packet_codec<std::uint64_t>;
extern template struct packet_codec<std::int32_t>;
extern template struct packet_codec<wire_long>;
extern template struct packet_codec<std::int64_t>;
extern template struct packet_codec<std::string>;

// Appends the string encoding of `text`.
void push_text(packet& p, std::string_view text);

}  // namespace detail
}  // namespace mirn

// mirn_packet<T>::push(packet, value) and mirn_packet<T>::pop(packet, out) for
// each type with an encoding; other types have none.
template <class T>
struct mirn_packet;

template <> struct mirn_packet<bool> : mirn::detail::packet_codec<bool> {};
template <> struct mirn_packet<std::uint16_t> : mirn::detail::packet_codec<std::uint16_t> {};
template <> struct mirn_packet<std::uint32_t> : mirn::detail::packet_codec<std::uint32_t> {};
template <> struct mirn_packet<mirn::wire_ulong> : mirn::detail::packet_codec<mirn::wire_ulong> {};
template <> struct mirn_packet<std::uint64_t> : mirn::detail::packet_codec<std::uint64_t> {};
template <> struct mirn_packet<std::int32_t> : mirn::detail::packet_codec<std::int32_t> {};
template <> struct mirn_packet<mirn::wire_long> : mirn::detail::packet_codec<mirn::wire_long> {};
template <> struct mirn_packet<std::int64_t> : mirn::detail::packet_codec<std::int64_t> {};
template <> struct mirn_packet<std::string> : mirn::detail::packet_codec<std::string> {};

// Zero-terminated strings push as strings (a null pointer as the empty
// string); they pop as std::string.
template <>
struct mirn_packet<const char*> {
    static void push(mirn::packet& p, const char* text) {
        mirn::detail::push_text(p, text ? std::string_view(text) : std::string_view());
    }
};

namespace mirn {

// A type that can be pushed and popped.
template <class T>
concept packet_value = requires(packet& p, const T& value, packet_reader& reader) {
    mirn_packet<T>::push(p, value);
    { mirn_packet<T>::read(reader) } -> std::same_as<T>;
};

template <packet_value T>
void push(packet& p, const T& value) {
    mirn_packet<T>::push(p, value);
}

inline void push(packet& p, std::string_view text) { detail::push_text(p, text); }
inline void push(packet& p, const char* text) { mirn_packet<const char*>::push(p, text); }

// Takes the value that ends at the last byte of `p`; on an error throws and
// leaves `p` unchanged.
template <packet_value T>
T pop(packet& p) {
    packet_reader reader(p);
    T value = reader.pop<T>();
    reader.commit(p);
    return value;
}

template <class T>
T packet_reader::pop() {
    static_assert(packet_value<T>, "no packet encoding for this type");
    return mirn_packet<T>::read(*this);
}

}  // namespace mirn
