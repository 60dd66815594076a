#pragma once
// The errors of packet encoding and framing, for every layer that reads or
// writes packets.

#include "core/exception.h"

namespace mirn {

// A value cannot be read: the packet is empty or shorter than the value's
// bytes announce, or a bool byte is neither 'T' nor 'F'.
MIRN_DECLARE_EXCEPTION(packet_parse_e, "error parsing packet");
// An integer does not fit the type it is read into (or, on push, has no
// encoding).
MIRN_DECLARE_EXCEPTION(packet_number_too_big_e, "number too big to be stored in native variable");
// A stream buffer does not yet hold a whole frame.
MIRN_DECLARE_EXCEPTION(packetize_incomplete_e, "packet not yet complete");
// A payload whose length does not fit the 32-bit frame header.
MIRN_DECLARE_EXCEPTION(packetize_too_big_e, "packet too big to be packetized");

}  // namespace mirn
