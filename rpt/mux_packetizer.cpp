/*
 * Gives one sub-channel of rptSRMux the rptTransport interface: each send becomes a frame written
 * to the shared connection transport, and close goes to the multiplexer.
 */
#include "rpt/mux_packetizer.h"

#include <utility>

#include "core/format.h"
#include "core/library_lock.h"
#include "core/location_error.h"
#include "rpt/mux.h"
#include "rpt/mux_frame.h"

namespace {

constexpr const char* constructor_name = "rptSRMux_packetizer::rptSRMux_packetizer";

std::uint16_t checked_sub_channel(int number) {
    // The range is that of the two-byte sub-channel field of a frame.
    if (number < 0 || number > 0xFFFF) {
        MIRN_THROW_LOCATION_BECAUSE(constructor_name,
                                    (mirn::format("sub-channel %1% outside 0-65535") % number)
                                        .str());
    }
    return static_cast<std::uint16_t>(number);
}

}  // namespace

rptSRMux_packetizer::rptSRMux_packetizer(mirn::object<rptSRMux> mux, int sub_channel,
                                         mirn::object<rptTransport> lower)
    : mux_(std::move(mux)), sub_channel_(checked_sub_channel(sub_channel)),
      lower_(std::move(lower)) {
    if (!lower_) MIRN_THROW_LOCATION_BECAUSE(constructor_name, "no connection transport");
}

void rptSRMux_packetizer::send(const std::string& data) {
    std::string frame;
    // The frame is built before the lock is taken, so an oversized payload throws without touching
    // the connection.
    mirn::mux_frame::append(frame, sub_channel_, data, "mirn::rptSRMux_packetizer::send");
    mirn::library_guard guard;
    lower_->send(frame);
}

void rptSRMux_packetizer::close() {
    // Closing any one sub-channel ends all of them through the shared multiplexer.
    if (mux_) mux_->break_connection();
}

void rptSRMux_packetizer::set_sink(mirn::object<rptTransportSink> sink) {
    lower_->set_sink(std::move(sink));
}
