// Packets for plugin authors, header-only: builds the command packets a
// plugin gives host_command and reads the event packets its `event` gets,
// byte for byte as "qorglint_plugin.h" describes, without linking anything
// of the program. C++17.
//
//   qorglint::packet_builder command;
//   command.push_int(3);                       // arguments in reverse order,
//   command.push_string("allocate-command");   // the name last
//   int first = host->host_command("my_plugin", command.data(), command.size());
//
//   qorglint::packet_reader event(data, length);
//   std::string name;
//   if (event.pop_string(name) && name == "client") { bool is_client; event.pop_bool(is_client); }
//
// Every pop returns false, and leaves the reader where it was, when the
// bytes do not hold a value of that type.
#ifndef QORGLINT_PACKET_H
#define QORGLINT_PACKET_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace qorglint {

class packet_builder {
public:
    void push_bool(bool value) { bytes_.push_back(value ? 'T' : 'F'); }
    void push_uint(std::uint64_t value) { push_magnitude(value, 0); }
    // The most negative value has no encoding: it is pushed as that value + 1.
    void push_int(std::int64_t value) {
        if (value == INT64_MIN) value += 1;
        if (value < 0) {
            push_magnitude(static_cast<std::uint64_t>(-value), 0x80);
        } else {
            push_magnitude(static_cast<std::uint64_t>(value), 0);
        }
    }
    void push_string(const std::string& text) {
        bytes_ += text;
        push_uint(text.size());
    }
    // Appends bytes that are already a packet (values pushed before them).
    void append_packet(const std::string& packet) { bytes_ += packet; }

    const char* data() const { return bytes_.data(); }
    int size() const { return static_cast<int>(bytes_.size()); }
    const std::string& bytes() const { return bytes_; }

private:
    void push_magnitude(std::uint64_t magnitude, unsigned char sign) {
        unsigned char count = 0;
        while (magnitude != 0) {
            bytes_.push_back(static_cast<char>(magnitude & 0xFF));
            magnitude >>= 8;
            ++count;
        }
        bytes_.push_back(static_cast<char>(count | sign));
    }

    std::string bytes_;
};

class packet_reader {
public:
    packet_reader(const char* data, int length)
        : data_(data), unread_(data && length > 0 ? static_cast<std::size_t>(length) : 0) {}

    bool pop_bool(bool& out) {
        if (unread_ == 0) return false;
        const char byte = data_[unread_ - 1];
        if (byte != 'T' && byte != 'F') return false;
        out = byte == 'T';
        --unread_;
        return true;
    }
    bool pop_uint(std::uint64_t& out) {
        std::size_t at = unread_;
        bool negative = false;
        if (!magnitude(at, false, out, negative)) return false;
        unread_ = at;
        return true;
    }
    bool pop_int(std::int64_t& out) {
        std::size_t at = unread_;
        std::uint64_t value = 0;
        bool negative = false;
        if (!magnitude(at, true, value, negative) || value > static_cast<std::uint64_t>(INT64_MAX)) {
            return false;
        }
        out = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
        unread_ = at;
        return true;
    }
    bool pop_int32(std::int32_t& out) {
        const std::size_t before = unread_;
        std::int64_t value = 0;
        if (!pop_int(value)) return false;
        if (value < INT32_MIN + 1 || value > INT32_MAX) {
            unread_ = before;
            return false;
        }
        out = static_cast<std::int32_t>(value);
        return true;
    }
    bool pop_string(std::string& out) {
        std::size_t at = unread_;
        std::uint64_t length = 0;
        bool negative = false;
        if (!magnitude(at, false, length, negative) || length > 0xFFFFFFFFu || length > at) {
            return false;
        }
        at -= static_cast<std::size_t>(length);
        out.assign(data_ + at, static_cast<std::size_t>(length));
        unread_ = at;
        return true;
    }

    // The bytes not read yet: a packet of the values still to come.
    std::string rest() const { return std::string(data_ ? data_ : "", unread_); }
    bool empty() const { return unread_ == 0; }

private:
    bool magnitude(std::size_t& at, bool is_signed, std::uint64_t& value, bool& negative) const {
        if (at == 0) return false;
        const auto count_byte = static_cast<unsigned char>(data_[at - 1]);
        negative = is_signed && (count_byte & 0x80) != 0;
        const std::size_t count = is_signed ? (count_byte & 0x7F) : count_byte;
        if (count > 8 || count + 1 > at) return false;
        value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            value = (value << 8) | static_cast<unsigned char>(data_[at - 2 - i]);
        }
        at -= count + 1;
        return true;
    }

    const char* data_;
    std::size_t unread_;
};

}  // namespace qorglint

#endif  // QORGLINT_PACKET_H
