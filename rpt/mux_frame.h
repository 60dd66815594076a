#pragma once
// The frame of the multiplexed control connection: a 2-byte sub-channel
// number and a 4-byte payload length, both big-endian, then the payload.
// ("hi" on sub-channel 1: 00 01 00 00 00 02 68 69.)

#include <cstddef>
#include <cstdint>
#include <optional>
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

struct frame {
    std::uint16_t sub_channel = 0;
    std::string_view payload;  // points into the input
    std::size_t size() const { return header_size + payload.size(); }
};

// The frame at the front of `input`, or nothing while it is incomplete. A
// header announcing more than max_payload throws code 20005 from `function`.
std::optional<frame> read(std::string_view input, const char* function);

// The bytes of a connection that are not yet whole frames.
class buffer {
public:
    // Takes `data` and calls `deliver(frame)` for every whole frame, in order;
    // a `deliver` that returns false stops the delivery and empties the
    // buffer (the connection is gone). Frames wholly inside `data` are
    // delivered without copying it first. A damaged header throws as read().
    template <class Deliver>
    void push(std::string_view data, const char* function, Deliver&& deliver) {
        const bool buffered = !pending_.empty();
        if (buffered) pending_.append(data);
        const std::string_view input = buffered ? std::string_view(pending_) : data;
        std::size_t pos = 0;
        while (const std::optional<frame> next = read(input.substr(pos), function)) {
            pos += next->size();
            if (!deliver(*next)) {
                pending_.clear();
                return;
            }
        }
        if (buffered) {
            pending_.erase(0, pos);
        } else {
            pending_.assign(data.substr(pos));
        }
    }
    void clear() { pending_.clear(); }

private:
    std::string pending_;
};

}  // namespace mirn::mux_frame
