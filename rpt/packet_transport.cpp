#include "rpt/packet_transport.h"

#include <utility>

#include "core/exception.h"
#include "core/format.h"
#include "core/library_lock.h"
#include "core/location_error.h"
#include "core/log.h"
#include "rpt/error_text.h"

namespace {

constexpr const char* log_name = "rptPacket";
constexpr const char* receive_function = "mirn::rptPacket::received";
constexpr std::string_view keep_alive_line = "OK";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

rptPacket::rptPacket()
    : rptPacket(mirn::object<event_queue>(new event_queue(event_queue::mode::threaded, log_name))) {}

rptPacket::rptPacket(mirn::object<event_queue> delivery) : delivery_(std::move(delivery)) {
    if (!delivery_) MIRN_THROW_LOCATION_BECAUSE("mirn::rptPacket::rptPacket", "no event queue");
}

std::string rptPacket::frame(std::string_view payload) {
    std::string framed = std::to_string(payload.size());
    framed.reserve(framed.size() + 1 + payload.size());
    framed += '\n';
    framed.append(payload);
    return framed;
}

void rptPacket::send(const std::string& data) {
    const std::string framed = frame(data);
    mirn::library_guard guard;
    if (closed_) MIRN_THROW_LOCATION_BECAUSE("mirn::rptPacket::send", "the transport is closed");
    if (lower_) {
        lower_->send(framed);
    } else {
        early_output_ += framed;
    }
}

void rptPacket::attach(mirn::object<rptTransport> lower) {
    mirn::library_guard guard;
    if (closed_) MIRN_THROW_LOCATION_BECAUSE("mirn::rptPacket::attach", "the transport is closed");
    lower_ = std::move(lower);
    const std::string early = std::exchange(early_output_, {});
    if (!early.empty() && lower_) lower_->send(early);
}

void rptPacket::set_sink(mirn::object<rptTransportSink> sink) {
    mirn::library_guard guard;
    sink_.swap(sink);  // the former sink is released after the lock has been left
}

void rptPacket::close() {
    mirn::object<rptTransport> lower;
    mirn::object<rptTransportSink> sink;
    {
        mirn::library_guard guard;
        if (closed_) return;
        closed_ = true;
        lower = std::move(lower_);
        sink = std::move(sink_);
        input_.clear();
        early_output_.clear();
    }
    if (lower) {
        try {
            lower->close();
        } catch (...) {
            mirn::log({log_name}, (mirn::format("closing the lower transport failed: %1%") %
                                   mirn::current_error_text()).str());
        }
    }
    if (sink) {
        event_queue::push(delivery_, [sink] { sink->broken(); });
    }
}

void rptPacket::received(const std::string& data) {
    try {
        mirn::library_guard guard;
        if (closed_) return;
        input_ += data;
        frame_input();
    } catch (...) {
        fail(mirn::current_error_text());
    }
}

void rptPacket::broken() { close(); }

void rptPacket::frame_input() {
    std::size_t pos = 0;
    while (true) {
        const std::size_t line_end = input_.find('\n', pos);
        if (line_end == std::string::npos) {
            if (input_.size() - pos > max_length_line) {
                MIRN_THROW_LOCATION_BECAUSE(receive_function,
                                            (mirn::format("no line feed within %1% bytes of a "
                                                          "length line") %
                                             max_length_line).str());
            }
            break;
        }
        const std::string_view line(input_.data() + pos, line_end - pos);
        if (line == keep_alive_line) {
            pos = line_end + 1;
            continue;
        }
        const std::size_t length = parse_length(line);
        const std::size_t payload_start = line_end + 1;
        if (input_.size() - payload_start < length) break;
        deliver(input_.substr(payload_start, length));
        pos = payload_start + length;
    }
    input_.erase(0, pos);
}

std::size_t rptPacket::parse_length(std::string_view line) {
    if (line.size() > max_length_line) {
        MIRN_THROW_LOCATION_BECAUSE(receive_function,
                                    (mirn::format("length line of %1% bytes, above the limit of "
                                                  "%2%") % line.size() % max_length_line).str());
    }
    std::size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    const std::string_view digits = line.substr(i);
    if (!digits.empty() && digits.front() == '-') {
        MIRN_THROW_LOCATION_BECAUSE(receive_function, "negative packet length");
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        MIRN_THROW_LOCATION_BECAUSE(receive_function, "packet length is not a decimal number");
    }
    std::size_t length = 0;
    for (const char digit : digits) {
        length = length * 10 + static_cast<std::size_t>(digit - '0');
        if (length > max_packet_size) {
            MIRN_THROW_LOCATION_BECAUSE(receive_function,
                                        (mirn::format("packet length above the limit of %1% "
                                                      "bytes") % max_packet_size).str());
        }
    }
    return length;
}

void rptPacket::deliver(std::string payload) {
    if (!sink_) return;  // nobody listens: dropped
    if (delivery_->queued_bytes() + payload.size() > max_queued_bytes) {
        MIRN_THROW_LOCATION_BECAUSE(receive_function,
                                    (mirn::format("more than %1% bytes wait for a slow sink") %
                                     max_queued_bytes).str());
    }
    const std::size_t bytes = payload.size();
    mirn::object<rptTransportSink> sink = sink_;
    mirn::object<rptPacket> self(this);
    event_queue::push(
        delivery_,
        [self, sink, payload = std::move(payload)] {
            try {
                sink->received(payload);
            } catch (...) {
                self->fail("the sink failed: " + mirn::current_error_text());
            }
        },
        bytes);
}

void rptPacket::fail(const std::string& reason) {
    mirn::log({log_name}, (mirn::format("closing the connection: %1%") % reason).str());
    close();
}
