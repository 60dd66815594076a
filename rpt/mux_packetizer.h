#pragma once
// rptSRMux_packetizer: one sub-channel of the multiplexer, seen by its user
// as a transport. Each send becomes one frame on the connection to the
// server; closing it breaks the whole multiplexer.

#include <cstdint>
#include <string>

#include "core/object.h"
#include "rpt/mux.h"
#include "rpt/transport.h"

class rptSRMux_packetizer : public rptTransport {
public:
    // `sub_channel` 0-65535; an empty `lower` or a number outside that range
    // throws code 20005 ("rptSRMux_packetizer::rptSRMux_packetizer").
    rptSRMux_packetizer(mirn::object<rptSRMux> mux, int sub_channel,
                        mirn::object<rptTransport> lower);
    ~rptSRMux_packetizer() override = default;

    // Sends `data` as one frame; above the frame limit throws code 20005.
    void send(const std::string& data) override;
    // Breaks the multiplexer and with it every sub-channel.
    void close() override;
    // Passed to the connection's transport; the system does not use it.
    void set_sink(mirn::object<rptTransportSink> sink) override;

    std::uint16_t sub_channel() const { return sub_channel_; }

private:
    const mirn::object<rptSRMux> mux_;
    const std::uint16_t sub_channel_;
    const mirn::object<rptTransport> lower_;
};
