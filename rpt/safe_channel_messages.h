#pragma once
// The safe channel's own messages on its control channel: `init`, sent when a
// new transport starts, and `rcount`, the acknowledgement.

#include <cstdint>
#include <string>
#include <string_view>

namespace rpt {

struct control_message {
    enum class kind { init, rcount, other };
    kind type = kind::other;
    std::string name;              // the command string
    std::uint64_t received = 0;    // the sender's count of data packets received
    bool fragmenter = false;       // init only: the sender wants fragments
};

// "init": bool fragmenter, uint64 received, string "init".
std::string make_init(std::uint64_t received, bool fragmenter);
// "rcount": uint64 received, string "rcount".
std::string make_rcount(std::uint64_t received);

// Reads a control message; an unknown command is kind other with only its
// name read. A malformed message throws the packet error that hit it.
control_message parse_control(std::string_view bytes);

}  // namespace rpt
