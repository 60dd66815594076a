#pragma once
// The downloads of one connection from the package folder. Each file goes
// out as "pkt" messages of at most chunk_size bytes (data, name, "pkt") and
// then (name, "complete"); a refused or failed one as (text, name, "error").
// The caller asks for the next message when its output has room, so a slow
// reader holds up only its own downloads. Names that are not plain file
// names are refused, and links that lead out of the folder are not followed
// (see package_file.h). One thread at a time (the connection's strand).

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/packet.h"

namespace relay {

class download_sender {
public:
    static constexpr std::size_t chunk_size = 64 * 1024;
    static constexpr std::size_t max_running = 16;
    static constexpr const char* bad_name_text = "invalid file name";
    static constexpr const char* missing_text = "file not found";
    static constexpr const char* read_error_text = "read error";
    static constexpr const char* busy_text = "too many downloads";

    // A download whose completion message went out.
    struct sent_file {
        std::string name;
        std::uint64_t bytes = 0;
    };

    explicit download_sender(std::string folder) : folder_(std::move(folder)) {}

    // Takes one message of the client: (name, "download") or (name,
    // "cancel"). A message that cannot be read throws a packet error.
    // Returns the error message to send at once, when there is one.
    std::optional<mirn::packet> take(std::string_view message);
    // The next data or completion message of the running downloads, in turn.
    std::optional<mirn::packet> next();
    bool running() const { return !files_.empty(); }
    // The download whose completion message next() returned last, once.
    std::optional<sent_file> take_sent() { return std::exchange(sent_, std::nullopt); }

private:
    struct running_file {
        std::string name;
        std::ifstream in;
        std::uint64_t bytes = 0;
    };
    std::optional<mirn::packet> start(const std::string& name);
    void cancel(const std::string& name);

    const std::string folder_;
    std::list<running_file> files_;
    std::string buffer_;  // the chunk being read, sized once on the first read
    std::optional<sent_file> sent_;
};

mirn::packet download_error(const std::string& name, const std::string& text);

}  // namespace relay
