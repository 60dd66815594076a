#pragma once
// The frame of the multiplexed control connection: a 2-byte sub-channel
// number and a 4-byte payload length, both big-endian, then the payload.
// ("hi" on sub-channel 1: 00 01 00 00 00 02 68 69.)

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirn::mux_frame {

constexpr std::size_t header_size = 6;
// The largest payload a frame may announce; a longer one is damage.
constexpr std::uint32_t max_payload = 20'000'000;

// Appends the frame of `payload` on `sub_channel` to `out`. A payload above
// max_payload throws code 20005 from `function`.
void append(std::string& out, std::uint16_t sub_channel, std::string_view payload,
            const char* function);

// The length a frame header announces. A length above max_payload throws
// code 20005 from `function`.
std::uint32_t payload_length(std::string_view header, const char* function);

// The bytes of a connection that are not yet whole frames. Each payload is
// gathered straight into the string that is delivered, so a frame that spans
// many reads is copied once.
class buffer {
public:
    // Takes `data` and calls `deliver(sub_channel, payload)` for every whole
    // frame, in order (`payload` is a std::string that the call may keep by
    // moving it); a `deliver` that returns false stops the delivery and
    // empties the buffer (the connection is gone). A damaged header throws
    // as payload_length().
    template <class Deliver>
    void push(std::string_view data, const char* function, Deliver&& deliver) {
        while (!data.empty()) {
            if (header_.size() < header_size) {
                const std::size_t taken = std::min(header_size - header_.size(), data.size());
                header_.append(data.substr(0, taken));
                data.remove_prefix(taken);
                if (header_.size() < header_size) return;
                length_ = payload_length(header_, function);
                // Announced is not sent: the reservation stays small until bytes come.
                payload_.reserve(std::min(length_, max_reservation));
            }
            const std::size_t taken = std::min(length_ - payload_.size(), data.size());
            payload_.append(data.substr(0, taken));
            data.remove_prefix(taken);
            if (payload_.size() < length_) return;
            const auto sub_channel = static_cast<std::uint16_t>(
                (static_cast<std::uint8_t>(header_[0]) << 8) | static_cast<std::uint8_t>(header_[1]));
            std::string payload = std::move(payload_);
            clear();
            if (!deliver(sub_channel, payload)) return;
        }
    }
    void clear() {
        header_.clear();
        payload_.clear();
        length_ = 0;
    }

private:
    static constexpr std::size_t max_reservation = 256 * 1024;

    std::string header_;   // the header being read; whole once a payload is gathered
    std::string payload_;  // the payload gathered so far
    std::size_t length_ = 0;
};

}  // namespace mirn::mux_frame
